#pragma once
// Text boxes as the program's stored values need them.
//
// One-line edits: a stored value never holds a line break, so a line break
// that reaches a one-line edit (pasted, dropped, or set from code) becomes a
// blank there, CR LF counting as one line break. QLineEdit itself keeps "\n"
// in its text and only shows it as a blank.
//
// Multi-line boxes: QPlainTextEdit::toPlainText() turns no-break spaces into
// plain blanks; exactPlainText() gives the text as stored.
#include <QPlainTextEdit>
#include <QString>

class QLineEdit;
class QWidget;

// The text with every line break (CR LF, CR, LF, U+2028, U+2029) made one blank.
QString oneLine(const QString &text);

// Keeps an edit's text on one line from now on (see oneLine). A validator the
// edit already has keeps working behind it; one set later replaces it.
void keepOnOneLine(QLineEdit *edit);

// keepOnOneLine for every one-line edit of a window, including the edits of
// its editable combo boxes; edits of spin boxes and of dialogs owned by the
// window are left alone. Call once the window's controls exist.
void keepEditsOnOneLine(QWidget *window);

// The text of a multi-line box exactly as it holds it: lines separated by
// "\n", every other character (no-break spaces included) unchanged.
QString exactPlainText(const QPlainTextEdit *box);

// A multi-line box holding at most maxLength characters (a line break counts
// as one; 0 means no limit). Typing that would go beyond the limit is refused
// and the cursor stays where it was; a paste, a drop or an input method's
// text is cut to what fits, and refused when nothing fits. Text set from code
// is cut at the end.
class LimitedTextEdit : public QPlainTextEdit {
    Q_OBJECT
    Q_PROPERTY(int maxLength READ maxLength WRITE setMaxLength)
public:
    explicit LimitedTextEdit(QWidget *parent = nullptr);
    int maxLength() const { return m_maxLength; }
    void setMaxLength(int length);
    // The number of characters the box holds.
    int length() const;

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void inputMethodEvent(QInputMethodEvent *e) override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    // How many characters may still go in place of the selection.
    int room() const;
    void cutToLimit();
    int m_maxLength = 0;
};
