#pragma once

#include "base/Enumeration.h"

#include <QMetaType>

// Which items the main window's list shows. Stored and identified by the
// name of its case.
enum class SidebarFilter {
    all,       // every item
    active,    // analysing, queued, downloading, post-processing, converting or paused
    completed, // completed
    failed,    // failed or cancelled
};

template<>
struct EnumerationCases<SidebarFilter> {
    static constexpr const char *context = "SidebarFilter";
    static constexpr EnumerationCase<SidebarFilter> cases[] = {
        {SidebarFilter::all, "all", QT_TRANSLATE_NOOP("SidebarFilter", "Tutti")},
        {SidebarFilter::active, "active", QT_TRANSLATE_NOOP("SidebarFilter", "In corso")},
        {SidebarFilter::completed, "completed", QT_TRANSLATE_NOOP("SidebarFilter", "Completati")},
        {SidebarFilter::failed, "failed", QT_TRANSLATE_NOOP("SidebarFilter", "Non riusciti")},
    };
};

Q_DECLARE_METATYPE(SidebarFilter)
