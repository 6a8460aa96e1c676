/*
 * Loads a page's HTML and turns it into the text box a view shows, plain or enhanced. The
 * constructors reduce their inputs to a title, an address and a loader, then call load(), which
 * clears the old state and starts a coroutine. When HTML arrives, updateContent() picks the box
 * for the mode, reusing a kept one or sending the formatting to the thread pool. The counter
 * m_step ties these together: asynchronous work remembers its number and gives up once the counter
 * has moved on.
 */
#include "browser/PageSource.h"

#include "base/AsyncTask.h"
#include "browser/BrowserModel.h"
#include "browser/BrowserPage.h"
#include "browser/PageSourceRetrieval.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QPointer>
#include <QWebEngineProfile>

namespace {

// The map is built on first use. It holds bare pointers, so an entry has to go before its document
// is freed; the destructor sees to that.
QHash<QUuid, PageSource *> &openSources()
{
    static QHash<QUuid, PageSource *> sources;
    return sources;
}

} // namespace

// Title and address are read now, so they stay as they were if the browser moves on or goes. The
// loader holds a QPointer, which reads as null once the browser is deleted.
PageSource::PageSource(BrowserModel *browser, bool current, QObject *parent)
    : PageSource(
        browser ? browser->title() : QString(), browser ? browser->pageAddress() : std::nullopt, current,
        [browser = QPointer<BrowserModel>(browser)](
            bool current) { return PageSourceRetrieval::pageSource(browser, current); },
        parent)
{ }

PageSource::PageSource(const QUrl &address, const QString &title, QWebEngineProfile *profile, QObject *parent)
    : PageSource(
        title, address.isEmpty() ? std::nullopt : std::optional<QUrl>(address), false,
        [address, profile = QPointer<QWebEngineProfile>(profile)](
            bool) { return PageSourceRetrieval::servedSource(address, profile); },
        parent)
{ }

PageSource::PageSource(QString title, std::optional<QUrl> pageURL, bool current, Loader loader, QObject *parent)
    : QObject(parent),
      m_title(std::move(title)),
      m_pageURL(std::move(pageURL)),
      m_current(current),
      m_loader(std::move(loader))
{
    // Signals sent from here reach nobody, since no one can have connected yet; a view has to read
    // isWorking() once for the starting state.
    load();
}

PageSource::~PageSource()
{
    openSources().remove(m_id);
}

void PageSource::setMode(Mode mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    emit modeChanged();
    updateContent();
}

// The step goes up before anything is cleared, so a load or formatting still running is already
// stale when the signals below fire. With the HTML emptied first, a setMode() from one of those
// handlers returns early in updateContent() and leaves this load's step valid.
void PageSource::load()
{
    const quint64 step = ++m_step;
    setHtml(std::nullopt);
    m_plain.reset();
    m_enhanced.reset();
    setContent(nullptr);
    setWorking(true);
    setFailed(false);
    // The lambda captures nothing and takes its values as parameters, because parameters are
    // copied into the coroutine's frame, while captures would die with the lambda object at the
    // first suspension.
    Async::detach(
        [](QPointer<PageSource> self, quint64 step, Loader loader, bool current) -> QCoro::Task<void> {
            // The loading starts from the event loop, after the caller's
            // turn: a browser window closed by then gives no source.
            co_await Async::sleep(std::chrono::milliseconds(0));
            if (!self || self->m_step != step)
                co_return;
            const std::optional<QString> html = co_await loader(current);
            // The document may have been deleted or reloaded during the wait, so both are tested
            // again before self is used.
            if (!self || self->m_step != step)
                co_return;
            if (html) {
                self->setHtml(html);
                self->updateContent();
            } else {
                self->setWorking(false);
                self->setFailed(true);
            }
        }(this, step, m_loader, m_current),
        "Page source: load");
}

void PageSource::updateContent()
{
    // While loading, the mode chosen last is shown once the HTML arrives.
    if (!m_html)
        return;
    // A new step even for plain text: switching to source while a formatting runs makes its result
    // stale, and switching back starts another formatting.
    const quint64 step = ++m_step;
    if (m_mode == Mode::source) {
        setWorking(false);
        if (!m_plain)
            m_plain = std::make_shared<const TextBox>(TextBox{*m_html, {}});
        setContent(m_plain);
        return;
    }
    if (m_enhanced) {
        setWorking(false);
        setContent(m_enhanced);
        return;
    }
    setContent(nullptr);
    setWorking(true);
    ++m_formattings;
    // Formatted on a worker thread; the result comes back to the main
    // thread, where a later step or a gone document drops it.
    QThreadPool::globalInstance()->start(
        [self = QPointer<PageSource>(this), step, formatter = m_formatter, html = *m_html] {
            TextBoxPointer box = formatter(html);
            // Posted to the application object, which runs it on the main thread; self is tested
            // only there, where documents are deleted.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, step, box = std::move(box)] {
                    if (!self || self->m_step != step)
                        return;
                    self->m_enhanced = box;
                    if (self->m_mode == Mode::enhanced) {
                        self->setContent(box);
                        self->setWorking(false);
                    }
                },
                Qt::QueuedConnection);
        });
}

void PageSource::setHtml(std::optional<QString> html)
{
    // Two empty values compare equal, so the first load sends no htmlChanged when it clears.
    if (m_html == html)
        return;
    m_html = std::move(html);
    emit htmlChanged();
}

void PageSource::setContent(TextBoxPointer content)
{
    m_content = std::move(content);
    emit contentChanged();
}

void PageSource::setWorking(bool working)
{
    if (m_isWorking == working)
        return;
    m_isWorking = working;
    emit isWorkingChanged();
}

void PageSource::setFailed(bool failed)
{
    if (m_failed == failed)
        return;
    m_failed = failed;
    emit failedChanged();
}

TextBoxPointer PageSource::enhancedText(const QString &html)
{
    const HTMLBeautifier::Result pretty = HTMLBeautifier::format(html);
    return highlighted(pretty.text, pretty.spans);
}

TextBoxPointer PageSource::highlighted(const QString &text, const QList<HTMLBeautifier::Span> &spans)
{
    TextBox box{text, {}};
    box.runs.reserve(spans.size());
    const qsizetype length = text.size();
    for (const HTMLBeautifier::Span &span : spans) {
        // A span may end exactly at the end: in a text of 10, start 8 with length 2 is kept and
        // length 3 is skipped.
        if (span.location < 0 || span.length < 0 || span.location + span.length > length)
            continue;
        box.runs.append(TextBox::Run{span.location, span.length, tokenColour(span.token)});
    }
    return std::make_shared<const TextBox>(std::move(box));
}

QColor PageSource::codeForeground()
{
    return QColor(248, 248, 242);
}

QColor PageSource::tokenColour(HTMLBeautifier::Token token)
{
    switch (token) {
    case HTMLBeautifier::Token::tag:
        return QColor(255, 121, 198);
    case HTMLBeautifier::Token::attribute:
        return QColor(80, 250, 123);
    case HTMLBeautifier::Token::value:
        return QColor(241, 250, 140);
    case HTMLBeautifier::Token::comment:
    case HTMLBeautifier::Token::doctype:
        return QColor(98, 114, 164);
    }
    return codeForeground();
}

void PageSource::registerSource(PageSource *source)
{
    if (!source)
        return;
    // Without a parent, no other object deletes the document while the registry owns it.
    source->setParent(nullptr);
    openSources().insert(source->id(), source);
}

PageSource *PageSource::lookup(const QUuid &id)
{
    return openSources().value(id, nullptr);
}

void PageSource::unregister(const QUuid &id)
{
    // The entry goes at once, so lookup() finds nothing from here on, while the object lives until
    // the event loop frees it.
    if (PageSource *source = openSources().take(id))
        source->deleteLater();
}
