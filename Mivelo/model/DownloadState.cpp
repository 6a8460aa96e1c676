/*
 * Answers which phase a download is in and stores that state as an object whose single key is the
 * case's name. One name table serves both directions: write() looks a name up by case, readJson()
 * searches the names to find the case.
 */
#include "model/DownloadState.h"

#include "base/StoredJson.h"

#include <array>

using namespace StoredJson;

namespace {

// Indexed by the numeric value of Case, so the order must match the enumeration; a new case needs
// its name at the same position.
constexpr std::array<const char *, 9> caseNames = {
    "analyzing", "queued", "downloading", "postprocessing", "converting",
    "paused", "completed", "failed", "cancelled",
};

const QLatin1StringView messageKey("_0");

} // namespace

DownloadState DownloadState::failure(QString message)
{
    DownloadState state(failed);
    state.m_message = std::move(message);
    return state;
}

bool DownloadState::isBusy() const
{
    // Defined by exclusion: a case added to the enumeration counts as busy, and so not finished,
    // until it is listed here.
    return m_case != completed && m_case != failed && m_case != cancelled;
}

bool DownloadState::isActive() const
{
    return isBusy() && m_case != paused;
}

bool DownloadState::isRunning() const
{
    return m_case == downloading || m_case == postprocessing || m_case == converting;
}

bool DownloadState::isPausable() const
{
    return m_case == analyzing || m_case == queued || m_case == downloading || m_case == postprocessing;
}

QString DownloadState::caseName(Case kind)
{
    return QString::fromLatin1(caseNames[size_t(kind)]);
}

void DownloadState::write(Writer &writer) const
{
    writer.beginObject();
    writer.key(QLatin1StringView(caseNames[size_t(m_case)]));
    writer.beginObject();
    if (m_case == failed)
        writer.field(messageKey, m_message);
    writer.endObject();
    writer.endObject();
}

QJsonObject DownloadState::toJson() const
{
    return toObject(*this);
}

DownloadState DownloadState::readJson(const Value &value)
{
    const Value o = object(value);
    std::optional<Case> found;
    Value payload;
    // Goes through the whole table instead of stopping at the first hit, so that {"queued": {},
    // "paused": {}} is refused.
    for (size_t index = 0; index < caseNames.size(); ++index) {
        const Value candidate = o.member(QLatin1StringView(caseNames[index]));
        if (candidate.isUndefined())
            continue;
        if (found)
            throw ReadError(); // two case keys
        found = Case(index);
        payload = candidate;
    }
    if (!found)
        throw ReadError();
    const Value contents = object(payload);
    if (*found == failed)
        return failure(field(contents, messageKey, string));
    return DownloadState(*found);
}

std::optional<DownloadState> DownloadState::fromJson(const QJsonValue &value)
{
    return tryRead<DownloadState>(value);
}
