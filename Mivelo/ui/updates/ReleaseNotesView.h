#pragma once

#include "app/updates/UpdateGate.h"

#include <QWidget>

// One release's notes in the required-update view: "Versione 2.1 (57)" with
// a red "CRITICA" badge for critical releases, then the note lines
// (headings, bulleted items, text), all selectable plain text.
class ReleaseNotesView : public QWidget
{
    Q_OBJECT

public:
    explicit ReleaseNotesView(const UpdateGate::Release &release, QWidget *parent = nullptr);
};
