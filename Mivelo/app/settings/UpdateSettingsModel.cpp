/*
 * Mirrors the updater's settings for the update pane and words its texts. The constructor copies
 * the two switches and the last check's date from the controller; the setters change the copy,
 * write it through and then signal. The date is read again only by refreshLastCheck(), which
 * checkNow() also calls. With no controller the switches start off, the date is empty, and the
 * setters change the copies alone.
 */
#include "app/settings/UpdateSettingsModel.h"

#include "app/updates/UpdateGate.h"

UpdateSettingsModel::UpdateSettingsModel(Updater &updater, QObject *parent)
    : QObject(parent)
    , m_updater(updater)
{
    if (Updater::Controller *controller = m_updater.controller()) {
        m_checks = controller->automaticallyChecksForUpdates();
        m_downloads = controller->automaticallyDownloadsUpdates();
        m_lastCheck = controller->lastUpdateCheckDate();
    }
}

void UpdateSettingsModel::setChecks(bool on)
{
    // An unchanged value stops here, so a view that writes back what it was just told starts no
    // loop of signals.
    if (m_checks == on)
        return;
    m_checks = on;
    if (Updater::Controller *controller = m_updater.controller())
        controller->setAutomaticallyChecksForUpdates(on);
    emit changed();
}

void UpdateSettingsModel::setDownloads(bool on)
{
    if (m_downloads == on)
        return;
    m_downloads = on;
    if (Updater::Controller *controller = m_updater.controller())
        controller->setAutomaticallyDownloadsUpdates(on);
    emit changed();
}

void UpdateSettingsModel::refreshLastCheck()
{
    const Updater::Controller *controller = m_updater.controller();
    // A controller that is gone gives no date, and the pane then goes back to "Mai".
    const std::optional<QDateTime> date = controller ? controller->lastUpdateCheckDate() : std::nullopt;
    if (date == m_lastCheck)
        return;
    m_lastCheck = date;
    emit changed();
}

void UpdateSettingsModel::checkNow()
{
    m_updater.checkNow();
    // The date is read as soon as the call returns; one recorded later shows at the next
    // refreshLastCheck().
    refreshLastCheck();
}

QString UpdateSettingsModel::footer() const
{
    // Both switches are needed: downloads left on while checks are off still gives the second
    // text.
    if (m_checks && m_downloads)
        return tr("Gli aggiornamenti si scaricano da soli e si installano quando chiudi Mivelo.");
    return tr("Quando c'è una nuova versione Mivelo la mostra con le note e chiede se installarla.");
}

QString UpdateSettingsModel::lastCheckText(const QDateTime &now) const
{
    if (!m_lastCheck)
        return tr("Mai");
    return relativeTime(*m_lastCheck, now);
}

QString UpdateSettingsModel::relativeTime(const QDateTime &date, const QDateTime &now)
{
    const qint64 seconds = date.secsTo(now);
    // A date in the future gives negative seconds and also reads as "adesso".
    if (seconds < 60)
        return tr("adesso");
    if (seconds < 3600) {
        const qint64 minutes = seconds / 60;
        return minutes == 1 ? tr("1 minuto fa") : tr("%n minuti fa", nullptr, int(minutes));
    }
    // Days are counted by the local calendar, not in blocks of 24 hours: a check at 23:00 read at
    // 08:00 is nine hours old but one day back, so it becomes "ieri".
    const qint64 days = date.toLocalTime().date().daysTo(now.toLocalTime().date());
    if (seconds < 86400 && days == 0) {
        const qint64 hours = seconds / 3600;
        return hours == 1 ? tr("1 ora fa") : tr("%n ore fa", nullptr, int(hours));
    }
    // Zero days can get here too, on a 25-hour day at the end of summer time, with 86400 seconds
    // or more inside one date.
    if (days <= 1)
        return tr("ieri");
    if (days < 30)
        return tr("%n giorni fa", nullptr, int(days));
    // Months count 30 days and years 365, both rounded down: 59 days is one month, 364 days twelve
    // months, 800 days two years.
    if (days < 365) {
        const qint64 months = days / 30;
        return months == 1 ? tr("1 mese fa") : tr("%n mesi fa", nullptr, int(months));
    }
    const qint64 years = days / 365;
    return years == 1 ? tr("1 anno fa") : tr("%n anni fa", nullptr, int(years));
}

QString UpdateSettingsModel::inactiveText()
{
    return tr("Gli aggiornamenti non sono attivi in questa build (manca il feed firmato).");
}

QString UpdateSettingsModel::criticalTitle()
{
    return tr("Aggiornamenti critici");
}

// The answer depends on the configured feed address, not on the automatic-check switch or on a
// controller.
bool UpdateSettingsModel::checksCriticalUpdates() const
{
    // The required-update gate polls the status beside the feed, and only
    // beside a feed it can reach.
    return UpdateGate::statusURLForFeed(m_updater.configuration().feedAddress).has_value();
}

QString UpdateSettingsModel::criticalText() const
{
    if (!checksCriticalUpdates())
        return tr("Questa build non li cerca: senza il feed firmato non controlla nessun aggiornamento, nemmeno quelli "
                  "critici. Le versioni nuove arrivano da dove hai installato Mivelo.");
    return tr("Mivelo li verifica sempre, all'avvio e ogni 6 ore, anche con il controllo automatico spento. Se ne esce "
              "uno, ogni finestra mostra le note e chiede di aggiornare prima di continuare.");
}
