/*
 * Builds the whole list once, in the constructor, from the result the sheet holds at that moment;
 * afterwards only texts and row states change. The rows and the header button write choices into
 * the shared AddURLSheet, and its choicesChanged brings refresh(), which reads them back into the
 * header, the button and each row. Because refresh() never adds or removes rows, another analysis
 * result needs a new view.
 */
#include "ui/add_sheet/CandidateListView.h"

#include "app/add_sheet/AddURLSheet.h"
#include "ui/add_sheet/CandidateRow.h"
#include "ui/add_sheet/SheetStyle.h"
#include "ui/theme/DraculaTheme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CandidateListView::CandidateListView(AddURLSheet &sheet, QWidget *parent)
    : QScrollArea(parent)
    , m_sheet(sheet)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(14, 10, 14, 12);
    column->setSpacing(6);

    auto *headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(8, 0, 8, 0);
    m_header = SheetStyle::plainLabel(QString(), content);
    m_header->setFont(SheetStyle::scaled(m_header->font(), 0.92, QFont::DemiBold));
    SheetStyle::setTextColor(m_header, DraculaTheme::secondaryText());
    headerRow->addWidget(m_header);
    headerRow->addStretch(1);
    m_selectAll = new QPushButton(content);
    m_selectAll->setCursor(Qt::PointingHandCursor);
    m_selectAll->setFocusPolicy(Qt::NoFocus);
    m_selectAll->setFont(SheetStyle::scaled(m_selectAll->font(), 0.85));
    m_selectAll->setStyleSheet(SheetStyle::linkButtonStyle(DraculaTheme::cyan()));
    connect(m_selectAll, &QPushButton::clicked, &sheet, &AddURLSheet::toggleSelectAll);
    headerRow->addWidget(m_selectAll);
    column->addLayout(headerRow);

    auto *panel = new QWidget(content);
    // The name ties the style to this panel. Without the selector, background and border would
    // also reach the widgets inside the rows.
    panel->setObjectName(QStringLiteral("candidatePanel"));
    panel->setAttribute(Qt::WA_StyledBackground, true);
    panel->setStyleSheet(QStringLiteral("#candidatePanel { background: %1; border: 1px solid rgba(255, 255, 255, 18);"
                                        " border-radius: 9px; }")
                             .arg(DraculaTheme::panel().name()));
    auto *rows = new QVBoxLayout(panel);
    rows->setContentsMargins(0, 4, 0, 4);
    rows->setSpacing(0);
    // Without a result the list is empty: the loop makes no row and the view still stands.
    const QList<MediaCandidate> candidates = sheet.result() ? sheet.result()->candidates : QList<MediaCandidate>();
    for (int i = 0; i < candidates.size(); ++i) {
        // Lines go between rows, so three videos get two. The left margin keeps a line clear of
        // the check box and the thumbnail: the row's margin, two spacings and the picture take 10
        // + 12 + 12 + 80 = 114 pixels, and the check box comes on top.
        if (i > 0) {
            auto *line = new QFrame(panel);
            line->setFixedHeight(1);
            line->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 20); margin-left: 130px;"));
            rows->addWidget(line);
        }
        auto *row = new CandidateRow(sheet, candidates.at(i), panel);
        rows->addWidget(row);
        m_rows.append(row);
    }
    column->addWidget(panel);

    m_notes = SheetStyle::plainLabel(QString(), content);
    m_notes->setWordWrap(true);
    m_notes->setContentsMargins(8, 0, 8, 0);
    m_notes->setFont(SheetStyle::scaled(m_notes->font(), 0.85));
    SheetStyle::setTextColor(m_notes, DraculaTheme::secondaryText());
    const QStringList notes = sheet.result() ? sheet.result()->notes : QStringList();
    m_notes->setText(notes.join(u'\n'));
    m_notes->setVisible(!notes.isEmpty());
    column->addWidget(m_notes);
    column->addStretch(1);
    // The scroll area takes ownership of the content here, with its layout already in place.
    setWidget(content);

    connect(&sheet, &AddURLSheet::choicesChanged, this, &CandidateListView::refresh);
    // The header and the button were made without a text; this first call fills them.
    refresh();
}

void CandidateListView::refresh()
{
    m_header->setText(m_sheet.listHeader());
    m_selectAll->setText(m_sheet.selectAllTitle());
    for (CandidateRow *row : std::as_const(m_rows))
        row->refresh();
}
