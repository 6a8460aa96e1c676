#pragma once

#include <QList>
#include <QScrollArea>

class AddURLSheet;
class CandidateRow;
class QLabel;
class QPushButton;

// The add sheet's list of several videos: a header with the count of videos
// found and chosen and "Seleziona tutti" / "Deseleziona tutti", one
// CandidateRow per video in the order of the analysis, and the analysis'
// notes under them.
class CandidateListView : public QScrollArea
{
    Q_OBJECT

public:
    CandidateListView(AddURLSheet &sheet, QWidget *parent = nullptr);

    void refresh();
    QLabel *header() const { return m_header; }
    QPushButton *selectAllButton() const { return m_selectAll; }
    QLabel *notes() const { return m_notes; }
    const QList<CandidateRow *> &rows() const { return m_rows; }

private:
    AddURLSheet &m_sheet;
    QLabel *m_header;
    QPushButton *m_selectAll;
    QLabel *m_notes;
    QList<CandidateRow *> m_rows;
};
