// test-options: gui
#include "support/ButtonPadding.h"
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "ui/main_window/ClosureMenuItem.h"
#include "ui/theme/DraculaButton.h"
#include "ui/theme/DraculaTheme.h"
#include "ui/theme/IconMap.h"

#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

using Kind = DraculaButtonStyle::Kind;
using Size = DraculaButtonStyle::ControlSize;

// Checks the theme against fixed colours and margins, and against pixels read back from widgets
// and icons it has rendered. The theme is applied once to the whole application, and the slots
// that follow compare both what its functions return and what buttons, palette and symbols show. A
// slot ending in _data fills a table that Qt Test feeds, row by row, to the slot with the same
// name before the suffix, so the column names and types there must match the QFETCH lines. The
// last slot covers a menu item's handler instead of its look.
class TestTheme : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once, before the other slots. The palette and the plain push buttons are
    // measured as the application draws them, so without this call those tests would measure the
    // desktop's own style.
    void initTestCase() { DraculaTheme::apply(*qApp); }

    void palette()
    {
        QCOMPARE(DraculaTheme::background(), QColor(0x28, 0x2A, 0x36));
        QCOMPARE(DraculaTheme::foreground(), QColor(0xF8, 0xF8, 0xF2));
        QCOMPARE(DraculaTheme::panel(), QColor(0x2F, 0x32, 0x40));
        // The literal is a float because QCOMPARE wants both sides of one type. Floats are
        // compared approximately, which absorbs the rounding of an alpha that QColor stores as an
        // integer.
        QCOMPARE(DraculaTheme::currentLineDimmed().alphaF(), 0.6f);
        // From here on the application's palette is read, not the theme's functions: this shows
        // that apply() reached the widgets' defaults, including the separate group for disabled
        // ones.
        QCOMPARE(QApplication::palette().color(QPalette::Window), DraculaTheme::background());
        QCOMPARE(QApplication::palette().color(QPalette::Base), DraculaTheme::background());
        QCOMPARE(QApplication::palette().color(QPalette::Disabled, QPalette::Text), DraculaTheme::comment());
    }

    // A disabled push button's label ("Eliminati" once the browser's data
    // is cleared) reads on the button: as painted, its text stands out from
    // the button's surface at 3:1 at least (the muted comment colour gave
    // 1.4:1), and still less than an enabled label.
    void disabledButtonLabelReads()
    {
        // Relative luminance as WCAG defines it, from 0 for black to 1 for white. Each channel is
        // made linear before the weights are applied; weighting the raw sRGB values would give
        // ratios that can't be held against the 3:1 limit.
        const auto luminance = [](const QColor &color) {
            const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
            return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
        };
        // The surface is sampled 4 pixels from the left edge at half height, in the padding before
        // the label. The text is the brightest pixel found anywhere, which skips the blended edges
        // of the letters but works only for a label lighter than its button. White on black would
        // give (1 + 0.05) / (0 + 0.05) = 21; no brighter pixel gives 1.
        const auto contrast = [&](QPushButton &button) {
            const QImage image = button.grab().toImage();
            const double surface = luminance(image.pixelColor(4, image.height() / 2));
            double text = surface;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x)
                    text = std::max(text, luminance(image.pixelColor(x, y)));
            }
            return (text + 0.05) / (surface + 0.05);
        };
        QWidget container;
        auto *column = new QVBoxLayout(&container);
        auto *enabled = new QPushButton(QStringLiteral("Elimina cookie e cache…"));
        auto *done = new QPushButton(QStringLiteral("Eliminati"));
        done->setEnabled(false);
        // The layout hands both buttons to the container, which deletes them when it leaves scope;
        // they were made without a parent.
        column->addWidget(enabled);
        column->addWidget(done);
        container.show();
        QVERIFY(QTest::qWaitForWindowExposed(&container));
        QVERIFY(TestSupport::saveScreenshot(&container, QStringLiteral("disabled-button.png")));
        const double disabledContrast = contrast(*done);
        QVERIFY2(disabledContrast >= 3.0, qPrintable(QString::number(disabledContrast)));
        // The enabled button is measured the same way and must come out strictly higher, so
        // raising the disabled colour until both labels look alike fails here.
        QVERIFY2(disabledContrast < contrast(*enabled), qPrintable(QString::number(contrast(*enabled))));
    }

    void buttonColours_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QColor>("label");
        QTest::addColumn<QColor>("fill");
        // The expected fill is built from currentLine() and its own alpha, so these rows don't
        // lean on currentLineDimmed(). QColor's equality includes the alpha: an opaque fill of the
        // same colour would not pass.
        QColor disabledFill = DraculaTheme::currentLine();
        disabledFill.setAlphaF(0.6f);
        QTest::newRow("prominent") << int(Kind::prominent) << true << DraculaTheme::background() << DraculaTheme::green();
        QTest::newRow("secondary") << int(Kind::secondary) << true << DraculaTheme::foreground() << DraculaTheme::currentLine();
        QTest::newRow("destructive") << int(Kind::destructive) << true << QColor(Qt::white) << DraculaTheme::red();
        QTest::newRow("support") << int(Kind::support) << true << DraculaTheme::background() << DraculaTheme::orange();
        // All four kinds expect the same pair of colours, so a disabled destructive button can't
        // be told from a disabled prominent one. The number in the row's name is the kind's enum
        // value.
        for (Kind kind : {Kind::prominent, Kind::secondary, Kind::destructive, Kind::support})
            QTest::addRow("disabled %d", int(kind)) << int(kind) << false << DraculaTheme::comment() << disabledFill;
    }

    void buttonColours()
    {
        QFETCH(int, kind);
        QFETCH(bool, enabled);
        QFETCH(QColor, label);
        QFETCH(QColor, fill);
        QCOMPARE(DraculaButtonStyle::labelColor(Kind(kind), enabled), label);
        QCOMPARE(DraculaButtonStyle::fillColor(Kind(kind), enabled), fill);
    }

    void paddings_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("horizontal");
        QTest::addColumn<int>("vertical");
        // Three sizes share 14 by 5 and the two larger ones 18 by 8. paintedButtons() relies on
        // the vertical values, doubled, for its heights of 10 and 16 over the font, so a change
        // here must be carried there.
        QTest::newRow("mini") << int(Size::mini) << 14 << 5;
        QTest::newRow("small") << int(Size::small) << 14 << 5;
        QTest::newRow("regular") << int(Size::regular) << 14 << 5;
        QTest::newRow("large") << int(Size::large) << 18 << 8;
        QTest::newRow("extra large") << int(Size::extraLarge) << 18 << 8;
    }

    void paddings()
    {
        QFETCH(int, size);
        QFETCH(int, horizontal);
        QFETCH(int, vertical);
        const QMargins padding = DraculaButtonStyle::padding(Size(size));
        QCOMPARE(padding.left(), horizontal);
        QCOMPARE(padding.right(), horizontal);
        QCOMPARE(padding.top(), vertical);
        QCOMPARE(padding.bottom(), vertical);
    }

    void pushButtonLabelsHaveThePadding_data()
    {
        QTest::addColumn<QString>("label");
        // The labels differ in length, and two end in a non-ASCII ellipsis, hence fromUtf8: read
        // as Latin-1 it would become several wrong characters and widen the label.
        for (const char *label : {"Usa versione gestita", "Elimina cookie e cache…", "Mostra nella cartella",
                                  "Installa nel browser…", "Aggiorna a 2026.01.01", "Ok"})
            QTest::newRow(label) << QString::fromUtf8(label);
    }

    // A push button of the desktop's style, with no look of its own, keeps
    // the theme's padding around its label on each side.
    void pushButtonLabelsHaveThePadding()
    {
        QFETCH(QString, label);
        QWidget container;
        auto *row = new QHBoxLayout(&container);
        auto *button = new QPushButton(label);
        row->addWidget(button);
        // The stretch takes the spare width of the row. Without it the button could grow past its
        // size hint, and the extra room would hide a padding that is too small.
        row->addStretch(1);
        container.show();
        QVERIFY(QTest::qWaitForWindowExposed(&container));
        const QMargins padding = DraculaButtonStyle::padding(Size::regular);
        const QMargins room = TestSupport::labelRoom(*button);
        // These are lower bounds: more room than the theme's padding passes, less on either side
        // fails. The message prints both sides.
        QVERIFY2(room.left() >= padding.left() && room.right() >= padding.right(),
                 qPrintable(QStringLiteral("%1 | %2").arg(room.left()).arg(room.right())));
        QVERIFY2(room.top() >= padding.top() && room.bottom() >= padding.bottom(),
                 qPrintable(QStringLiteral("%1 / %2").arg(room.top()).arg(room.bottom())));
        // Centred: the label is not pushed to one side.
        QVERIFY2(std::abs(room.left() - room.right()) <= 3, qPrintable(QStringLiteral("%1 | %2").arg(room.left()).arg(room.right())));
        // One label of the table starts this way, so the picture is saved once instead of being
        // overwritten by each row.
        if (label.startsWith(QLatin1String("Elimina")))
            QVERIFY(TestSupport::saveScreenshot(&container, QStringLiteral("push-button-padding.png")));
    }

    // A button with a look of its own (a link-like text) keeps its size.
    void styledButtonsKeepTheirOwnPadding()
    {
        QPushButton link(QStringLiteral("Riapri Mivelo"));
        link.setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; }"));
        // The button is never shown, so its style sheet has to be applied by hand before the size
        // hint is read.
        link.ensurePolished();
        // Two pixels of slack over the bare text. The theme's regular padding would add 14 on each
        // side, 28 in all, and so can't slip through.
        QVERIFY2(link.sizeHint().width() <= link.fontMetrics().horizontalAdvance(link.text()) + 2,
                 qPrintable(QString::number(link.sizeHint().width())));
    }

    // A destructive button in a disabled container is drawn grey, not red;
    // a full-width button spans its container, another hugs its label.
    void paintedButtons()
    {
        QWidget container;
        // With a fixed 300 pixels the check for more than 250 below has a meaning: the layout's
        // margins may take less than 50 in total.
        container.setFixedWidth(300);
        auto *column = new QVBoxLayout(&container);
        auto *destructive = new DraculaButton(QStringLiteral("Elimina"), Kind::destructive, &container);
        auto *wide = new DraculaButton(QStringLiteral("Un titolo piuttosto lungo"), Kind::prominent, &container);
        wide->setFullWidth(true);
        auto *narrow = new DraculaButton(QStringLiteral("Ok"), Kind::secondary, &container);
        // An aligned item keeps its size hint, while one without alignment is offered the whole
        // column. That is why only the full-width button is added without a flag.
        column->addWidget(destructive, 0, Qt::AlignLeft);
        column->addWidget(wide);
        column->addWidget(narrow, 0, Qt::AlignLeft);
        container.show();
        QVERIFY(QTest::qWaitForWindowExposed(&container));

        QImage image = destructive->grab().toImage();
        // Two pixels below the top edge, inside the vertical padding, so the sample hits the fill
        // and not a letter of the label.
        QColor middle = image.pixelColor(image.width() / 2, 2);
        QVERIFY2(middle.red() > 200 && middle.green() < 120, qPrintable(middle.name()));

        // Only the container is disabled. Qt passes the state down to its children, and the button
        // has to repaint from that without being told itself.
        container.setEnabled(false);
        image = destructive->grab().toImage();
        middle = image.pixelColor(image.width() / 2, 2);
        QVERIFY2(middle.red() < 120, qPrintable(middle.name()));

        QVERIFY(wide->width() > 250);
        QCOMPARE(narrow->width(), narrow->sizeHint().width());
        // The 10 is the vertical padding of 5 twice. After the change to large it is 8 twice, so
        // 16, and the size hint has to follow at once.
        QCOMPARE(narrow->sizeHint().height(), QFontMetrics(narrow->font()).height() + 10);
        narrow->setControlSize(Size::large);
        QCOMPARE(narrow->sizeHint().height(), QFontMetrics(narrow->font()).height() + 16);
    }

    void iconsExist_data()
    {
        QTest::addColumn<QString>("name");
        // The names are listed by hand: a symbol added to IconMap is tested only once its name
        // stands here too.
        for (const char *name : {"sidebar.left", "plus", "doc.on.clipboard", "safari", "trash", "magnifyingglass",
                                 "tray.full", "arrow.down.circle", "arrow.down.circle.dotted", "checkmark.circle",
                                 "checkmark.seal", "exclamationmark.triangle", "puzzlepiece.extension", "film",
                                 "info.circle", "folder", "folder.badge.gearshape", "cup.and.heat.waves.fill",
                                 "questionmark.folder.fill", "checkmark.circle.fill", "exclamationmark.triangle.fill",
                                 "pause.circle.fill", "play.circle.fill", "xmark.circle.fill", "trash.circle.fill",
                                 "info.circle.fill", "magnifyingglass.circle.fill", "list.bullet.circle.fill",
                                 "arrow.clockwise.circle.fill", "doc", "waveform", "captions.bubble",
                                 "doc.badge.gearshape", "photo", "list.bullet"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    // Every symbol draws something in the colour asked for.
    void iconsExist()
    {
        QFETCH(QString, name);
        QVERIFY(IconMap::contains(name));
        const QImage image = IconMap::pixmap(name, DraculaTheme::red(), 32).toImage();
        QCOMPARE(image.size(), QSize(32, 32));
        int painted = 0;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Only nearly opaque pixels are judged. Those on smoothed edges are partly
                // transparent, and their colour can be off through rounding.
                if (pixel.alpha() > 200) {
                    ++painted;
                    QVERIFY(pixel.red() > 200 && pixel.green() < 120);
                }
            }
        }
        // More than 20 of the 1024 pixels must be solid, so a symbol that is known by name but
        // draws next to nothing still fails.
        QVERIFY2(painted > 20, qPrintable(QString::number(painted)));
    }

    // An unknown name gives a null pixmap, not a blank one of the size asked for, so callers can
    // tell the two apart with isNull().
    void unknownIconIsEmpty() { QVERIFY(IconMap::pixmap(QStringLiteral("no.such.symbol"), Qt::white, 16).isNull()); }

    void titleFont()
    {
        const QFont font = DraculaTheme::titleFont(22);
        QCOMPARE(font.pixelSize(), 22);
        QCOMPARE(font.weight(), QFont::Bold);
        // QFont only repeats what was asked for, while QFontInfo tells which family was really
        // matched. That one depends on the font being available, so it is checked only then; size
        // and weight hold either way.
        if (DraculaTheme::hasTitleFont())
            QCOMPARE(QFontInfo(font).family(), QStringLiteral("Space Grotesk"));
    }

    void closureMenuItemRunsItsHandlerEachTime()
    {
        QMenu menu;
        int runs = 0;
        QString captured = QStringLiteral("a");
        // The text is copied into the handler when the item is made, so the later change to "b"
        // must not reach it; the counter is held by reference and has to outlive the item. A
        // failing QCOMPARE in here leaves only the handler, but still fails the test.
        auto *item = new ClosureMenuItem(QStringLiteral("Voce"), [&runs, value = captured] {
            ++runs;
            QCOMPARE(value, QStringLiteral("a"));
        }, &menu);
        captured = QStringLiteral("b");
        menu.addAction(item);
        item->trigger();
        // The second trigger shows that the handler is kept after its first run and not used up by
        // it.
        item->trigger();
        QCOMPARE(runs, 2);
    }
};

// Q_OBJECT is used in a .cpp file, so the moc output has to be included below, after the complete
// class.
MIVELO_GUI_TEST_MAIN(TestTheme)
#include "tst_Theme.moc"
