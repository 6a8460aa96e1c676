// test-options: gui
#include "app/main_window/DownloadRowText.h"
#include "browser/BrowserModel.h"
#include "ui/browser/AddressBar.h"
#include "ui/browser/AddressSuggestions.h"
#include "ui/browser/BrowserStatusBar.h"
#include "ui/browser/BrowserView.h"
#include "ui/browser/FormatLine.h"
#include "ui/browser/FragmentRow.h"
#include "ui/browser/MediaInspector.h"
#include "ui/browser/PanelDivider.h"
#include "ui/browser/StartPage.h"
#include "ui/browser/TabularLabel.h"
#include "ui/browser/VideoBox.h"
#include "ui/theme/ClampedLabel.h"
#include "ui/theme/DraculaTheme.h"
#include "support/TestMain.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QTest>

#include <limits>

using Site = BrowserLibrary::Site;

// The rules the browser window's views draw by: texts, sizes, colours and
// states computed from the model's values, without a web page.
class TestBrowserViewRules : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs each slot ending in _data with the slot of the same name and runs that one
    // once per row, so the column names and types here must match its QFETCH lines. The percentage
    // is cut, not rounded: 0.425 gives 42 and 0.999 gives 99, so 100 % appears only when progress
    // really reaches 1.0. An empty host leaves its place in the sentence blank instead of changing
    // the wording.
    void loadingText_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<double>("progress");
        QTest::addColumn<QString>("text");
        QTest::newRow("fraction dropped") << "example.com" << 0.425 << QString::fromUtf8("Caricamento di example.com… 42 %");
        QTest::newRow("complete while loading") << "example.com" << 1.0 << QString::fromUtf8("Caricamento di example.com… 100 %");
        QTest::newRow("just under the next") << "a.it" << 0.999 << QString::fromUtf8("Caricamento di a.it… 99 %");
        QTest::newRow("no host") << "" << 0.0 << QString::fromUtf8("Caricamento di … 0 %");
    }

    void loadingText()
    {
        QFETCH(QString, host);
        QFETCH(double, progress);
        QFETCH(QString, text);
        QCOMPARE(BrowserStatusBar::loadingText(host, progress), text);
    }

    // Zero takes the plural wording, the same as three, so an empty count needs no text of its own
    // at this level.
    void countTextNamesTheNumber()
    {
        QCOMPARE(BrowserStatusBar::countText(0), QStringLiteral("0 video trovati nella pagina"));
        QCOMPARE(BrowserStatusBar::countText(3), QStringLiteral("3 video trovati nella pagina"));
    }

    // The expected widths are the window's width less 330, with a floor of 150: 1200 gives 870,
    // 481 gives 151, and 480 lands exactly on the floor. At 300 the subtraction would give -30, so
    // the floor decides.
    void addressBarWidth_data()
    {
        QTest::addColumn<double>("window");
        QTest::addColumn<int>("width");
        QTest::newRow("narrowest") << 480.0 << 150;
        QTest::newRow("default") << 1200.0 << 870;
        QTest::newRow("never below 150") << 300.0 << 150;
        QTest::newRow("just above") << 481.0 << 151;
    }

    void addressBarWidth()
    {
        QFETCH(double, window);
        QFETCH(int, width);
        QCOMPARE(BrowserView::addressBarWidth(window), width);
    }

    // The page's title counts only while there is a page. A title left over from earlier must not
    // show on the start page, and a page with an empty title gets the same default name. Markup in
    // a title comes back unchanged, as plain characters.
    void panelTitle_data()
    {
        QTest::addColumn<bool>("hasPage");
        QTest::addColumn<QString>("pageTitle");
        QTest::addColumn<QString>("title");
        QTest::newRow("start page") << false << "Vecchio titolo" << "Nuovo pannello";
        QTest::newRow("page without title") << true << "" << "Nuovo pannello";
        QTest::newRow("page") << true << "<b>Video</b>" << "<b>Video</b>";
    }

    void panelTitle()
    {
        QFETCH(bool, hasPage);
        QFETCH(QString, pageTitle);
        QFETCH(QString, title);
        QCOMPARE(BrowserView::titleFor(hasPage, pageTitle), title);
    }

    // Only the https scheme gives a secure origin. Capitals make no difference because QUrl
    // lowercases the scheme when it parses, while http, a local file and no address at all all
    // count as not secure.
    void secureConnection_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("secure");
        QTest::newRow("https") << "https://example.com/" << true;
        QTest::newRow("capitals") << "HTTPS://example.com/" << true;
        QTest::newRow("http") << "http://example.com/" << false;
        QTest::newRow("file") << "file:///tmp/a.html" << false;
        QTest::newRow("none") << "" << false;
    }

    void secureConnection()
    {
        QFETCH(QString, address);
        QFETCH(bool, secure);
        // An empty address stands for a panel without a page and becomes nullopt, not an empty
        // QUrl. The check below tests the optional before dereferencing it, so that row is false
        // without calling httpsOrigin().
        const std::optional<QUrl> url = address.isEmpty() ? std::nullopt : std::optional<QUrl>(QUrl(address));
        QCOMPARE(url && BrowserModel::httpsOrigin(*url).has_value(), secure);
    }

    // The share drawn has a floor of 0.04, so the line can be seen as soon as a load starts: 0.0
    // and 0.03 both give 0.04. From there up the real progress passes through unchanged, 1.0
    // included.
    void progressLineShowsAtLeastFourPercent()
    {
        QCOMPARE(AddressBar::progressShare(0.0), 0.04);
        QCOMPARE(AddressBar::progressShare(0.03), 0.04);
        QCOMPARE(AddressBar::progressShare(0.5), 0.5);
        QCOMPARE(AddressBar::progressShare(1.0), 1.0);
    }

    // The panel sits to the right of the divider, so its width is the start less the translation,
    // kept between 280 and 560. Dragging by -100 gives 380 + 100 = 480, by -400 gives 780 and
    // stops at 560, and by 250 gives 130 and stops at 280. The range also applies without any
    // movement, so a start of 200 comes out as 280.
    void dividerDrag_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("translation");
        QTest::addColumn<double>("width");
        QTest::newRow("left widens") << 380.0 << -100.0 << 480.0;
        QTest::newRow("stops at 560") << 380.0 << -400.0 << 560.0;
        QTest::newRow("right narrows to 280") << 380.0 << 250.0 << 280.0;
        QTest::newRow("from a stored width below the range") << 200.0 << 0.0 << 280.0;
    }

    void dividerDrag()
    {
        QFETCH(double, start);
        QFETCH(double, translation);
        QFETCH(double, width);
        QCOMPARE(PanelDivider::draggedWidth(start, translation), width);
    }

    void startPageNames_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("hostKey");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initial");
        QTest::newRow("www dropped") << "https://www.example.com/a" << "" << "example.com" << "example.com" << "E";
        QTest::newRow("title wins") << "https://rai.it/" << "RaiPlay" << "rai.it" << "RaiPlay" << "R";
        QTest::newRow("inner www dropped too") << "https://a.www.b.it/" << "" << "a.b.it" << "a.b.it" << "A";
        QTest::newRow("no host") << "about:blank" << "" << "about:blank" << "about:blank" << "A";
        // A host the address library keeps in its ASCII form is shown so (no look-alike letters).
        QTest::newRow("international host") << "https://ève.fr/" << "" << "xn--ve-6ia.fr" << "xn--ve-6ia.fr" << "X";
    }

    void startPageNames()
    {
        QFETCH(QString, address);
        QFETCH(QString, title);
        QFETCH(QString, hostKey);
        QFETCH(QString, name);
        QFETCH(QString, initial);
        // The third member of Site stays empty because none of the three functions is expected to
        // need it here. The key and the initial are computed from the address alone, so a title
        // can change the name but not the letter on the tile.
        const Site site{QUrl(address), title, {}};
        QCOMPARE(StartPage::hostKey(site.url), hostKey);
        QCOMPARE(StartPage::displayName(site), name);
        QCOMPARE(StartPage::initial(site.url), initial);
    }

    // An empty address gives an empty key with no first character to take, so a fixed sign fills
    // the tile instead.
    void emptyHostKeyShowsQuestionMark()
    {
        QCOMPARE(StartPage::initial(QUrl()), QStringLiteral("?"));
    }

    // The index is the sum of the key's Unicode scalar values modulo 5, which picks one of five
    // colours. The letter d is 100, so five of them make 500 and index 0; one e in place of a d
    // makes 501 and index 1. The emoji tells scalar values from UTF-16 units: 0x1F600 gives 2,
    // while adding its two surrogates would give 4. Changing the sum or the order of the colours
    // would recolour existing tiles.
    void tileColourFollowsTheScalarSum()
    {
        // "ddddd" sums to 500, "dddde" to 501.
        QCOMPARE(StartPage::colorIndex(QStringLiteral("ddddd")), 0);
        QCOMPARE(StartPage::tileColor(QStringLiteral("ddddd")), DraculaTheme::orange());
        QCOMPARE(StartPage::colorIndex(QStringLiteral("dddde")), 1);
        QCOMPARE(StartPage::tileColor(QStringLiteral("dddde")), DraculaTheme::green());
        // Beyond the basic plane a character counts once, by its scalar value.
        QCOMPARE(StartPage::colorIndex(QString::fromUcs4(U"\U0001F600")), int(0x1F600 % 5));
        // The same site with and without "www." has one colour.
        QCOMPARE(StartPage::tileColor(StartPage::hostKey(QUrl("https://www.rai.it/"))),
                 StartPage::tileColor(StartPage::hostKey(QUrl("https://rai.it/"))));
    }

    // Sites that would show the same name get a second line to tell them apart; a name used once
    // gets none.
    void sharedNamesGetHints()
    {
        const QList<Site> sites{
            {QUrl("https://a.example.com/series/12"), "Serie", {}},
            {QUrl("https://b.example.com/series/13"), "Serie", {}},
            {QUrl("https://www.rai.it/"), "", {}},
            {QUrl("https://rai.it/play"), "", {}},
            {QUrl("https://unica.it/"), "Unica", {}},
        };
        // The result runs parallel to the input, one entry per site in the same order, with
        // nullopt where no hint is needed. Callers can therefore index it with the site's own
        // position.
        const QList<std::optional<QString>> hints = StartPage::hints(sites);
        QCOMPARE(hints.size(), sites.size());
        QCOMPARE(hints[0], std::optional<QString>(sites[0].fallbackTitle()));
        QCOMPARE(hints[1], std::optional<QString>(sites[1].fallbackTitle()));
        // Equal hints would leave the two tiles as alike as before, so they must also differ from
        // each other.
        QVERIFY(hints[0] != hints[1]);
        // Without titles the host key decides: both are "rai.it".
        QVERIFY(hints[2].has_value());
        QVERIFY(hints[3].has_value());
        QCOMPARE(hints[4], std::optional<QString>());
        // An empty list of sites gives an empty list of hints.
        QCOMPARE(StartPage::hints({}).size(), 0);
    }

    void suggestionTitle_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shown");
        QTest::newRow("title") << "https://www.rai.it/" << "Rai" << "Rai";
        QTest::newRow("host without www") << "https://www.rai.it/play" << "" << "rai.it";
        QTest::newRow("no host") << "data:text/plain,x" << "" << "data:text/plain,x";
    }

    void suggestionTitle()
    {
        QFETCH(QString, address);
        QFETCH(QString, title);
        QFETCH(QString, shown);
        QCOMPARE(AddressSuggestions::rowTitle(Site{QUrl(address), title, {}}), shown);
    }

    // A value of -1 stands for a missing one. The height decides: without it there is no text even
    // if the width is known, and without a width it is written as 1080p. The 4K mark depends on
    // the height too, present at 2160 and absent at 2159, and 4320 is marked 8K instead of 4K.
    void resolution_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("text");
        QTest::newRow("height only") << -1 << 1080 << "1080p";
        QTest::newRow("4K") << 3840 << 2160 << QString::fromUtf8("3840×2160 4K");
        QTest::newRow("8K") << -1 << 4320 << "4320p 8K";
        QTest::newRow("just below 4K") << -1 << 2159 << "2159p";
        QTest::newRow("none without a height") << 1920 << -1 << "";
    }

    void resolution()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QString, text);
        const auto given = [](int value) { return value < 0 ? std::nullopt : std::optional<int>(value); };
        // A missing text is compared as an empty string, which lets one QString column hold both
        // kinds of result.
        QCOMPARE(FormatLine::resolutionText(given(width), given(height)).value_or(QString()), text);
    }

    // The kind travels through the table as an int and is cast back in formatTexts(). A width or
    // height of -1 and an empty container or codec mean that the format does not have that value.
    void formatTexts_data()
    {
        using Kind = VideoFormat::Kind;
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("container");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<bool>("withoutSubtitles");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");
        // The best format keeps a fixed title, so its resolution moves to the front of the detail,
        // followed by playlist, codec and the note on subtitles. The order of the parts is checked
        // as well.
        QTest::newRow("best, four parts") << int(Kind::best) << 1920 << 1080 << "HLS" << "H.264" << true
                                          << QString::fromUtf8("Qualità migliore")
                                          << QString::fromUtf8("1920×1080 · Playlist HLS · H.264 · Senza sottotitoli");
        // Here the resolution is the title already, so the detail does not repeat it and only
        // tells where the quality comes from.
        QTest::newRow("quality") << int(Kind::quality) << 1280 << 720 << "HLS" << "" << false
                                 << QString::fromUtf8("1280×720") << "Dalla playlist HLS";
        // With neither container nor codec there would be no detail at all, so a fixed text takes
        // its place.
        QTest::newRow("stream without height or container") << int(Kind::stream) << -1 << -1 << "" << "" << false
                                                             << "Flusso " << "Dettagli non disponibili";
        QTest::newRow("stream with height") << int(Kind::stream) << -1 << 480 << "DASH" << "VP9" << false << "480p"
                                            << QString::fromUtf8("DASH · VP9");
        QTest::newRow("file without container") << int(Kind::file) << -1 << -1 << "" << "" << false << "File video"
                                                << "File  completo";
        QTest::newRow("file") << int(Kind::file) << 640 << 360 << "MP4" << "" << false << QString::fromUtf8("640×360")
                              << "File MP4 completo";
        QTest::newRow("audio") << int(Kind::audio) << -1 << -1 << "HLS" << "" << false << "Solo audio" << "HLS";
        // While the analysis is running there is a title but nothing to detail, so the joined
        // parts must come out empty.
        QTest::newRow("pending") << int(Kind::pending) << -1 << -1 << "" << "" << false
                                 << QString::fromUtf8("Analisi in corso…") << "";
    }

    void formatTexts()
    {
        QFETCH(int, kind);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QString, container);
        QFETCH(QString, codec);
        QFETCH(bool, withoutSubtitles);
        QFETCH(QString, title);
        QFETCH(QString, detail);
        VideoFormat format;
        format.kind = VideoFormat::Kind(kind);
        // Fields are set only when the row gives a value. The others stay unset, which is what the
        // fallback texts depend on; storing -1 or an empty string would describe a different
        // format.
        if (width >= 0)
            format.width = width;
        if (height >= 0)
            format.height = height;
        if (!container.isEmpty())
            format.container = container;
        if (!codec.isEmpty())
            format.codec = codec;
        format.withoutSubtitles = withoutSubtitles;
        QCOMPARE(FormatLine::title(format), title);
        QCOMPARE(FormatLine::detailParts(format).join(QString::fromUtf8(" · ")), detail);
    }

    // The steps build on one format. With no size there is no text, an estimate is shown with "~"
    // in front, and an exact size then wins although the estimate is still set. Expected values go
    // through byteText(), so the wording of sizes can change without touching this test.
    void sizeShownIsExactElseEstimated()
    {
        VideoFormat format;
        QCOMPARE(FormatLine::sizeText(format), std::optional<QString>());
        format.estimatedSize = 5'000'000;
        QCOMPARE(FormatLine::sizeText(format), std::optional<QString>(u'~' + DownloadRowText::byteText(5'000'000)));
        format.size = 2'999'999;
        QCOMPARE(FormatLine::sizeText(format), std::optional<QString>(DownloadRowText::byteText(2'999'999)));
    }

    void digitsOfEqualWidth()
    {
        // Whatever the font does with its own digits, every digit takes one
        // cell, as wide as its widest digit.
        QFont font = qApp->font();
        font.setWeight(QFont::DemiBold);
        QCOMPARE(TabularLabel::textWidth(QStringLiteral("1111×1111"), font),
                 TabularLabel::textWidth(QStringLiteral("8888×8888"), font));
        // The list holds the start of each character and, last, the end of the text: "1:05" has
        // four characters and an entry at index 4. The differences below are thus the cells of "1"
        // and "5", which would differ in a font with proportional digits.
        const QList<qreal> starts = TabularLabel::positions(QStringLiteral("1:05"), font);
        QCOMPARE(starts[1] - starts[0], starts[4] - starts[3]);
        QVERIFY(starts[1] - starts[0] >= QFontMetricsF(font).horizontalAdvance(QChar(u'8')));
    }

    // A detail too long for its row is cut to two lines ending in an ellipsis, while the row still
    // knows the full text.
    void detailLineStopsAtTwoLines()
    {
        VideoFormat format;
        format.kind = VideoFormat::Kind::stream;
        format.height = 720;
        format.container = QStringLiteral("HLS");
        format.codec = QStringLiteral("H.264 High Profile 4.1, AAC LC 48 kHz stereo, sottotitoli incorporati, "
                                      "capitoli e copertina, flusso di riserva a bassa velocità");
        FormatLine line(format, {}, {});
        // The long codec text has to need more than two lines at this width, otherwise nothing is
        // cut and the wait below runs out.
        line.resize(260, 80);
        line.show();
        // The labels are found by object name, so renaming them in FormatLine breaks this lookup.
        auto *detail = line.findChild<ClampedLabel *>(QStringLiteral("formatDetail"));
        QVERIFY(detail);
        // The label gets its width only when the layout has run, and the cut depends on that
        // width, so this waits instead of checking at once.
        QTRY_VERIFY(detail->width() > 0 && detail->isClamped());
        // The label's text carries the line breaks of the wrapped text, which makes counting the
        // parts the same as counting the lines drawn.
        const QStringList lines = detail->text().split(u'\n');
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.last().endsWith(QChar(0x2026)));
        QCOMPARE(line.detailText(), FormatLine::detailParts(format).join(QString::fromUtf8(" · ")));
        // The title and the size count in cells too.
        QVERIFY(qobject_cast<TabularLabel *>(line.findChild<QLabel *>(QStringLiteral("formatTitle"))));
    }

    // One item is described with more and more details. The title starts as the last part of the
    // path, without the query, and the summary as the kind of media.
    void fragmentTexts()
    {
        SniffedMedia item;
        item.url = QUrl("https://cdn.example.com/video/segment-12.ts?x=1");
        item.kind = MediaKind::hls;
        QCOMPARE(FragmentRow::title(item, std::nullopt), QStringLiteral("segment-12.ts"));
        QCOMPARE(FragmentRow::summary(item, std::nullopt), QStringLiteral("HLS"));
        StreamDetails details;
        // A size alone extends the summary but leaves the title on the file name.
        details.size = 2'000'000;
        QCOMPARE(FragmentRow::title(item, details), QStringLiteral("segment-12.ts"));
        QCOMPARE(FragmentRow::summary(item, details), QStringLiteral("HLS · ") + DownloadRowText::byteText(2'000'000));
        // A known container changes both texts: the title becomes "Video MP4" in place of the file
        // name, and MP4 replaces HLS in the summary.
        details.container = QStringLiteral("MP4");
        QCOMPARE(FragmentRow::title(item, details), QStringLiteral("Video MP4"));
        QCOMPARE(FragmentRow::summary(item, details), QStringLiteral("MP4 · ") + DownloadRowText::byteText(2'000'000));
        // No path: the host.
        item.url = QUrl("https://cdn.example.com");
        QCOMPARE(FragmentRow::title(item, std::nullopt), QStringLiteral("cdn.example.com"));
    }

    // The number passed is the video's position counted from zero, so position 1 without a name
    // reads "Video 2". A name, when there is one, is used as it is.
    void videoNamesCountPlaces()
    {
        MediaGroup named;
        named.name = QStringLiteral("Il mio video");
        MediaGroup unnamed;
        QCOMPARE(MediaInspector::videoName(named, 0), QStringLiteral("Il mio video"));
        // An unnamed video after a named one is the second.
        QCOMPARE(MediaInspector::videoName(unnamed, 1), QStringLiteral("Video 2"));
        // 65 seconds are one minute and five, with the seconds padded to two digits. A missing
        // duration and an infinite one, which browsers report for live streams, both give no text.
        QCOMPARE(VideoBox::durationText(65.0), std::optional<QString>(QStringLiteral("1:05")));
        QCOMPARE(VideoBox::durationText(std::nullopt), std::optional<QString>());
        QCOMPARE(VideoBox::durationText(std::numeric_limits<double>::infinity()), std::optional<QString>());
    }

    // Protected playback matters only while nothing has been caught. As soon as there is media the
    // list is shown, protected or not, so the notice cannot hide videos that were found.
    void inspectorState_data()
    {
        QTest::addColumn<bool>("mediaEmpty");
        QTest::addColumn<bool>("protectedPlayback");
        QTest::addColumn<int>("state");
        QTest::newRow("protected, nothing caught") << true << true << int(MediaInspector::State::protectedVideo);
        QTest::newRow("nothing caught") << true << false << int(MediaInspector::State::empty);
        QTest::newRow("protected with media") << false << true << int(MediaInspector::State::list);
        QTest::newRow("media") << false << false << int(MediaInspector::State::list);
    }

    void inspectorState()
    {
        QFETCH(bool, mediaEmpty);
        QFETCH(bool, protectedPlayback);
        QFETCH(int, state);
        // Both sides are compared as int because the table's column holds the state as a number.
        QCOMPARE(int(MediaInspector::stateFor(mediaEmpty, protectedPlayback)), state);
    }
};

// The class has Q_OBJECT and is defined in a .cpp file, so the moc output must be included here,
// after the class, for its slots to be found and linked.
MIVELO_GUI_TEST_MAIN(TestBrowserViewRules)
#include "tst_BrowserViewRules.moc"
