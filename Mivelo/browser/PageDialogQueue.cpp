#include "browser/PageDialogQueue.h"

#include "base/TextHelpers.h"

#include <QDateTime>
#include <QPointer>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

// How far before the bound a cut looks for a line break or a space.
constexpr qsizetype cutReach = 400;

} // namespace

PageDialogQueue::PageDialogQueue(QObject *parent)
    : QObject(parent), m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
}

void PageDialogQueue::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

PageDialogQueue::~PageDialogQueue()
{
    // The pages still waiting go on; the dialogs are the view's, which may
    // be gone.
    for (const Entry &waiting : std::exchange(m_entries, {})) {
        if (waiting.answered)
            waiting.answered(PageDialogs::Response{});
    }
}

QString PageDialogQueue::alertMessageText(const QUrl &securityOrigin)
{
    const QString host = securityOrigin.host();
    if (host.isEmpty())
        return tr("La pagina dice");
    return tr("%1 dice").arg(host);
}

QString PageDialogQueue::shownMessage(const QString &message, qsizetype limit)
{
    if (message.size() <= limit)
        return message;
    // Never inside a character: back to the grapheme boundary at or before
    // the bound.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, message);
    graphemes.setPosition(limit);
    qsizetype end = graphemes.isAtBoundary() ? limit : graphemes.toPreviousBoundary();
    end = std::max<qsizetype>(end, 0);
    const qsizetype start = std::max<qsizetype>(0, end - cutReach);
    qsizetype cut = -1;
    for (qsizetype i = end - 1; i >= start && cut < 0; --i) {
        if (isLineBreak(message.at(i)))
            cut = i;
    }
    for (qsizetype i = end - 1; i >= start && cut < 0; --i) {
        if (message.at(i).isSpace())
            cut = i;
    }
    QString shown = message.left(cut > 0 ? cut : end);
    while (!shown.isEmpty() && shown.back().isSpace())
        shown.chop(1);
    return shown + QChar(0x2026);
}

PageDialogs::Alert PageDialogQueue::alertFor(const PageDialogs::Question &question)
{
    PageDialogs::Alert alert;
    alert.messageText = alertMessageText(question.securityOrigin);
    alert.informativeText = shownMessage(question.message);
    alert.buttons = {tr("OK")};
    if (question.kind != PageDialogs::Kind::alert)
        alert.buttons.append(tr("Annulla"));
    if (question.kind == PageDialogs::Kind::prompt)
        alert.field = question.defaultText.left(PageDialogs::maxTextLength);
    return alert;
}

void PageDialogQueue::ask(const PageDialogs::Question &question, Answer answered, QObject *waiter, QObject *document)
{
    const PageDialogs::Response cancelled;
    if (!m_dialogs) {
        answered(cancelled);
        return;
    }
    // A page cannot say a time to come: it said it by now at the latest.
    const qint64 saidAt = std::min(question.saidAt.value_or(m_clock()), m_clock());
    const PageDialogs::Alert alert = alertFor(question);
    if (m_panelInFront && waiter) {
        const quint64 id = ++m_lastId;
        m_entries.append({id, question.kind, alert, std::move(answered), document, saidAt});
        follow(document);
        // A page that stops waiting (it was left, its frame went) takes its
        // dialog away.
        connect(waiter, &QObject::destroyed, this, [this, id] { withdraw(id); });
        showNext();
        return;
    }
    // Nothing waits for the user here: an alert's message is kept to be
    // shown (over the panel now, or once it comes forward); a question
    // nobody can see or wait for is cancelled.
    if (question.kind == PageDialogs::Kind::alert)
        hold(alert, document, saidAt);
    answered(cancelled);
    showNext();
}

PageDialogs::Response PageDialogQueue::answerAtOnce(const PageDialogs::Question &question)
{
    std::optional<PageDialogs::Response> answer;
    ask(question, [&answer](const PageDialogs::Response &response) { answer = response; });
    Q_ASSERT(answer);
    return answer.value_or(PageDialogs::Response{});
}

void PageDialogQueue::hold(const PageDialogs::Alert &alert, QObject *document, qint64 saidAt)
{
    // A page that says more while nobody reads it is not heard further.
    const auto messages = std::count_if(m_entries.cbegin(), m_entries.cend(),
                                        [](const Entry &held) { return !held.answered; });
    if (messages >= maxHeldAlerts)
        return;
    const bool heldBefore = hasHeldAlerts();
    m_entries.append({++m_lastId, PageDialogs::Kind::alert, alert, {}, document, saidAt});
    follow(document);
    notifyHeld(heldBefore);
}

void PageDialogQueue::follow(QObject *document)
{
    if (!document || m_followed.contains(document))
        return;
    m_followed.append(document);
    const QObject *key = document;
    connect(document, &QObject::destroyed, this, [this, key] {
        m_followed.removeOne(key);
        documentGone(key);
    });
}

void PageDialogQueue::notifyHeld(bool heldBefore)
{
    if (heldBefore != hasHeldAlerts())
        emit heldAlertsChanged();
}

void PageDialogQueue::showNext()
{
    if (!m_panelInFront || !m_dialogs || m_shown || m_entries.isEmpty())
        return;
    // A copy: the dialogs may answer, and the entry go, before they return.
    const PageDialogs::Alert alert = m_entries.first().alert;
    const quint64 id = m_entries.first().id;
    m_shown = id;
    m_dialogs->openAlert(alert, [self = QPointer<PageDialogQueue>(this), id](const PageDialogs::Response &response) {
        if (self)
            self->finish(id, response);
    });
}

void PageDialogQueue::finish(quint64 id, const PageDialogs::Response &response)
{
    if (m_shown != id)
        return;
    m_shown.reset();
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].id == id) {
            const Entry finished = m_entries.takeAt(i);
            if (finished.answered)
                finished.answered(response);
            break;
        }
    }
    showNext();
}

void PageDialogQueue::withdraw(quint64 id)
{
    const auto found = std::find_if(m_entries.cbegin(), m_entries.cend(),
                                    [id](const Entry &waiting) { return waiting.id == id; });
    // Only a page that still waits takes its dialog away; a message held
    // after its answer stays.
    if (found == m_entries.cend() || !found->answered)
        return;
    remove([id](const Entry &entry) { return entry.id == id; }, m_dialogs);
}

void PageDialogQueue::documentGone(const QObject *document)
{
    remove([document](const Entry &entry) { return entry.document == document; }, m_dialogs);
}

void PageDialogQueue::remove(const std::function<bool(const Entry &)> &matches, PageDialogs *shownOn)
{
    const bool heldBefore = hasHeldAlerts();
    QList<Entry> removed;
    QList<Entry> kept;
    for (Entry &entry : m_entries)
        (matches(entry) ? removed : kept).append(std::move(entry));
    m_entries = std::move(kept);
    const bool shownGoes = m_shown && std::any_of(removed.cbegin(), removed.cend(), [this](const Entry &entry) {
                               return entry.id == *m_shown;
                           });
    if (shownGoes) {
        m_shown.reset();
        if (shownOn)
            shownOn->closeAlert();
    }
    notifyHeld(heldBefore);
    for (const Entry &entry : removed) {
        if (entry.answered)
            entry.answered(PageDialogs::Response{});
    }
    showNext();
}

void PageDialogQueue::endAll(PageDialogs *shownOn)
{
    remove([](const Entry &) { return true; }, shownOn);
}

void PageDialogQueue::pageLeft()
{
    endAll(m_dialogs);
}

void PageDialogQueue::documentCame(qint64 since)
{
    // What the new page says may reach the panel before the news that it
    // came: only what was said before it ends.
    since = std::min(since, m_clock());
    remove([since](const Entry &entry) { return entry.saidAt < since; }, m_dialogs);
}

void PageDialogQueue::setPanelInFront(bool inFront)
{
    if (inFront == m_panelInFront)
        return;
    const bool heldBefore = hasHeldAlerts();
    if (inFront) {
        m_panelInFront = true;
        notifyHeld(heldBefore);
        showNext();
        return;
    }
    // Behind: the dialog shown is answered as cancelled; every page still
    // waiting is answered now (an alert returns, its message is held; a
    // question is cancelled); the messages not read yet stay held.
    if (m_shown && m_dialogs)
        m_dialogs->closeAlert();
    const std::optional<quint64> shown = std::exchange(m_shown, std::nullopt);
    QList<Answer> waiting;
    QList<Entry> kept;
    for (Entry &entry : m_entries) {
        if (entry.answered)
            waiting.append(std::exchange(entry.answered, {}));
        if (entry.id != shown && entry.kind == PageDialogs::Kind::alert && kept.size() < maxHeldAlerts)
            kept.append(entry);
    }
    m_entries = kept;
    m_panelInFront = false;
    notifyHeld(heldBefore);
    for (const Answer &answer : waiting)
        answer(PageDialogs::Response{});
}

QList<PageDialogs::Alert> PageDialogQueue::heldAlerts() const
{
    QList<PageDialogs::Alert> held;
    if (!m_panelInFront) {
        for (const Entry &entry : m_entries)
            held.append(entry.alert);
    }
    return held;
}

bool PageDialogQueue::hasHeldAlerts() const
{
    return !m_panelInFront && !m_entries.isEmpty();
}

bool PageDialogQueue::isAwaiting() const
{
    return std::any_of(m_entries.cbegin(), m_entries.cend(), [](const Entry &entry) { return bool(entry.answered); });
}

void PageDialogQueue::setDialogs(PageDialogs *dialogs)
{
    if (dialogs == m_dialogs)
        return;
    // Nobody is left to answer: the alert shown goes from the dialogs it
    // was put up with, every page that waits is answered as cancelled, the
    // messages held go.
    PageDialogs *previous = std::exchange(m_dialogs, dialogs);
    // Nothing shows on the new dialogs while the old ones are emptied.
    m_dialogs = nullptr;
    endAll(previous);
    m_dialogs = dialogs;
    showNext();
}
