// test-options: gui
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "ui/add_sheet/SheetStyle.h"
#include "ui/browser/FormatLine.h"
#include "ui/theme/DraculaTheme.h"
#include "ui/theme/TintedPlate.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>

namespace {

// The widget painted on a known opaque ground, so that the plate's own
// pixels can be told from the ground's.
QImage onGround(QWidget *widget, const QColor &ground)
{
    QImage image(widget->size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(ground);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// How far the colour of a pixel is from the ground: 0 on bare ground.
int distance(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

} // namespace

// The one rounded plate of the windows: cards, banners, notes and the
// capsules of badges and tags.
class TestTintedPlate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { DraculaTheme::apply(*qApp); }

    // Qt's style sheets drop the rounding of a corner larger than half the
    // height: the plate's corners never exceed it, and a capsule's are
    // exactly half its height.
    void radius_data()
    {
        QTest::addColumn<QRectF>("area");
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<bool>("capsule");
        QTest::addColumn<qreal>("expected");
        QTest::newRow("a card") << QRectF(0, 0, 200, 80) << 12.0 << false << 12.0;
        QTest::newRow("a radius larger than half the height") << QRectF(0, 0, 80, 14) << 9.0 << false << 7.0;
        QTest::newRow("a capsule") << QRectF(0, 0, 90, 17) << 0.0 << true << 8.5;
        QTest::newRow("a capsule narrower than high") << QRectF(0, 0, 10, 30) << 0.0 << true << 5.0;
    }

    void radius()
    {
        QFETCH(QRectF, area);
        QFETCH(qreal, radius);
        QFETCH(bool, capsule);
        QFETCH(qreal, expected);
        TintedPlate::Look look;
        look.radius = radius;
        look.capsule = capsule;
        QCOMPARE(TintedPlate::radius(area, look), expected);
    }

    // The badges and tags: text on a capsule whose ends are round, so the
    // corner pixels stay ground while the middle of each end is tinted.
    void capsules_data()
    {
        QTest::addColumn<QString>("which");
        QTest::newRow("Consigliato") << "recommended";
        QTest::newRow("Codice della pagina") << "origin";
        QTest::newRow("automatici") << "faint";
    }

    void capsules()
    {
        QFETCH(QString, which);
        QWidget holder;
        holder.setAttribute(Qt::WA_TranslucentBackground);
        auto *row = new QHBoxLayout(&holder);
        row->setContentsMargins(0, 0, 0, 0);
        QWidget *capsule = nullptr;
        std::unique_ptr<FormatLine> line;
        if (which == QLatin1String("recommended")) {
            VideoFormat format;
            format.id = QStringLiteral("https://example.test/v.m3u8");
            format.kind = VideoFormat::Kind::best;
            format.recommended = true;
            format.height = 1080;
            line = std::make_unique<FormatLine>(format, [] {}, [] {});
            line->resize(420, 60);
            line->show();
            QVERIFY(QTest::qWaitForWindowExposed(line.get()));
            auto *label = line->findChild<QLabel *>(QStringLiteral("recommendedBadge"));
            QVERIFY(label);
            QCOMPARE(label->text(), QStringLiteral("Consigliato"));
            capsule = label->parentWidget();
            QVERIFY(qobject_cast<TintedPlate *>(capsule));
        } else {
            capsule = which == QLatin1String("origin")
                          ? static_cast<QWidget *>(SheetStyle::badge(QStringLiteral("Codice della pagina"),
                                                                     DraculaTheme::purple(), &holder))
                          : SheetStyle::faintTag(QStringLiteral("automatici"), holder.font(), &holder);
            row->addWidget(capsule);
            holder.show();
            QVERIFY(QTest::qWaitForWindowExposed(&holder));
        }
        const auto *plate = qobject_cast<TintedPlate *>(capsule);
        QVERIFY(plate);
        QVERIFY(plate->look().capsule);
        QVERIFY(capsule->width() > capsule->height());

        const QColor ground(0, 0, 0);
        const QImage image = onGround(capsule, ground);
        const int w = image.width();
        const int h = image.height();
        // The four corners: bare ground.
        for (const QPoint corner : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)})
            QVERIFY2(distance(image.pixelColor(corner), ground) < 8,
                     qPrintable(QStringLiteral("corner %1,%2 is painted").arg(corner.x()).arg(corner.y())));
        // The middle of each end: tinted.
        QVERIFY(distance(image.pixelColor(1, h / 2), ground) > 8);
        QVERIFY(distance(image.pixelColor(w - 2, h / 2), ground) > 8);
        if (which == QLatin1String("origin"))
            QVERIFY(image.save(TestSupport::screenshotFolder() + QStringLiteral("/capsule-origin.png")));
        if (line)
            QVERIFY(TestSupport::saveScreenshot(line.get(), QStringLiteral("capsule-recommended.png")));
    }

    // A card: the fill inside, the rounded corners left bare, an outline
    // when asked.
    void card()
    {
        TintedPlate plate({.fill = DraculaTheme::orange(), .radius = 10, .outline = DraculaTheme::green()});
        plate.resize(120, 60);
        const QColor ground(0, 0, 0);
        const QImage image = onGround(&plate, ground);
        QVERIFY(distance(image.pixelColor(0, 0), ground) < 8);
        QCOMPARE(image.pixelColor(image.width() / 2, image.height() / 2).rgb(), DraculaTheme::orange().rgb());
        QVERIFY(distance(image.pixelColor(image.width() / 2, 0), DraculaTheme::green()) < 60);
        // A look changed later is painted.
        plate.setLook({.fill = DraculaTheme::purple(), .radius = 10});
        QCOMPARE(onGround(&plate, ground).pixelColor(image.width() / 2, image.height() / 2).rgb(),
                 DraculaTheme::purple().rgb());
    }
};

MIVELO_GUI_TEST_MAIN(TestTintedPlate)
#include "tst_TintedPlate.moc"
