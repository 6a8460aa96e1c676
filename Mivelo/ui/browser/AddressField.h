#pragma once

#include <QLineEdit>

#include <chrono>

class BrowserModel;

// The text field of the address bar. It keeps no address of its own: while
// the user is not editing it mirrors the window model's address text; while
// editing, the model follows it (the typed text, the suggestions, the inline
// completion, whose added part is selected so that the next character
// replaces it). ↓ and ↑ walk the suggestions, Return loads, the first Escape
// closes the list and the second puts the page's address back. Gaining the
// focus selects the whole text. Leaving the field ends the editing; a short
// moment later the field shows the page's address again, unless the editing
// has begun anew.
class AddressField : public QLineEdit
{
    Q_OBJECT

public:
    // The wait between leaving the field and putting the address back.
    static std::chrono::milliseconds endEditingDelay();
    static void setEndEditingDelay(std::chrono::milliseconds delay);

    explicit AddressField(BrowserModel &browser, QWidget *parent = nullptr);

    // The user asked for the field (a click, Tab, Ctrl+L) and has not left
    // it since: a page that loads meanwhile does not take the focus away.
    bool isAskedFor() const { return m_askedFor; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void typed(const QString &text);
    // Puts the selected suggestion (or the typed text) in the field.
    bool applySelection();
    void mirror();

    BrowserModel &m_browser;
    // A deletion reached the field: the change it makes offers no completion.
    bool m_deleting = false;
    bool m_askedFor = false;
};
