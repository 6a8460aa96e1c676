#pragma once

#include <QDialog>

class AddURLSheet;
class CandidateListView;
class DraculaButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenuBar;
class QStackedWidget;
class QToolButton;
class SegmentedControl;
class SheetEmptyState;
class SingleVideoOptionsView;

// The add-download sheet: a window-modal dialog of 660 × 500 over the main
// window. At the top the address field with "Analizza" (and the deep scan in
// its menu); in the middle what the phase of the sheet's state shows (an
// invitation, the analysis under way, the failure with two ways on, the form
// of one video or the list of several); at the bottom the options common to
// several videos, the folder, "Annulla" and "Scarica". All state and logic
// are the AddURLSheet it shows. The keys start in the address field, where
// Return analyses or downloads; Tab reaches the sheet's buttons, and Return
// presses the one that has the keys, marked by a ring (DialogKeys).
class AddURLSheetDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr QSize sheetSize{660, 500};

    // The sheet must outlive the dialog.
    explicit AddURLSheetDialog(AddURLSheet &sheet, QWidget *parent = nullptr);
    ~AddURLSheetDialog() override;

    AddURLSheet &sheet() const { return m_sheet; }
    QLineEdit *addressField() const { return m_address; }
    QToolButton *analyzeButton() const { return m_analyze; }
    DraculaButton *downloadButton() const { return m_download; }
    DraculaButton *cancelButton() const { return m_cancel; }
    DraculaButton *cancelAnalysisButton() const { return m_cancelAnalysis; }
    SheetEmptyState *idleView() const { return m_idle; }
    SheetEmptyState *failedView() const { return m_failed; }
    QLabel *analyzingLabel() const { return m_analyzingText; }
    // The line that tells how many addresses wait for the sheet.
    QLabel *waitingLabel() const { return m_waiting; }
    QWidget *currentPage() const;
    SingleVideoOptionsView *singleVideoView() const { return m_single; }
    CandidateListView *listView() const { return m_list; }
    QWidget *commonOptions() const { return m_common; }
    SegmentedControl *commonAudioOnly() const { return m_commonAudioOnly; }
    QComboBox *commonQuality() const { return m_commonQuality; }
    QComboBox *commonContainer() const { return m_commonContainer; }
    QComboBox *commonAudioFormat() const { return m_commonAudioFormat; }
    QCheckBox *commonSubtitles() const { return m_commonSubtitles; }
    QWidget *destinationRow() const { return m_destination; }
    QToolButton *destinationButton() const { return m_destinationButton; }
    // The destination menu's entries as they are offered now.
    QStringList destinationMenuEntries() const;

    void refresh();

    // Puts a menu bar above the address row; the sheet grows by its height.
    // The sheet blocks the window below it, whose menu bar the application's
    // commands otherwise live in.
    void setMenuBar(QMenuBar *menuBar);

public slots:
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void showWaiting();
    QWidget *buildAddressRow();
    QWidget *buildAnalyzing();
    QWidget *buildCommonOptions();
    QWidget *buildFooter();
    void phaseChanged();
    // Puts the part, with what Tab reaches in it, after `after` in the
    // order of Tab.
    static void placeInTabOrder(QWidget *part, QWidget *after);
    void showDestinationMenu();

    AddURLSheet &m_sheet;
    QLineEdit *m_address = nullptr;
    QToolButton *m_analyze = nullptr;
    QStackedWidget *m_middle = nullptr;
    SheetEmptyState *m_idle = nullptr;
    QWidget *m_analyzing = nullptr;
    QLabel *m_analyzingText = nullptr;
    QLabel *m_waiting = nullptr;
    DraculaButton *m_cancelAnalysis = nullptr;
    SheetEmptyState *m_failed = nullptr;
    QWidget *m_result = nullptr;
    SingleVideoOptionsView *m_single = nullptr;
    CandidateListView *m_list = nullptr;
    QWidget *m_common = nullptr;
    SegmentedControl *m_commonAudioOnly = nullptr;
    QComboBox *m_commonQuality = nullptr;
    QLabel *m_commonQualityLabel = nullptr;
    QComboBox *m_commonContainer = nullptr;
    QComboBox *m_commonAudioFormat = nullptr;
    QCheckBox *m_commonSubtitles = nullptr;
    QWidget *m_destination = nullptr;
    QToolButton *m_destinationButton = nullptr;
    DraculaButton *m_cancel = nullptr;
    DraculaButton *m_download = nullptr;
    bool m_appeared = false;
    bool m_focusedOnce = false;
};
