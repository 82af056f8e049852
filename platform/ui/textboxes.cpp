/*
 * Keeps one-line edits free of line breaks with a validator that rewrites the text as it changes,
 * and limits a plain-text box's length by checking typed keys, input-method commits and pastes
 * against the room left. Text set from code is cut afterwards through textChanged. The validator
 * wraps whatever validator the edit had, and room() counts the selection as freed space.
 */
#include "platform/ui/textboxes.h"

#include <QAbstractSpinBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QTextBlock>
#include <QTextDocument>
#include <QValidator>
#include <algorithm>

namespace {

bool isLineBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator
           || c == QChar::ParagraphSeparator;
}

// Replaces line breaks while the text changes, before anyone sees the change;
// passes the result on to the edit's earlier validator, if any.
class OneLineValidator : public QValidator {
public:
    OneLineValidator(QLineEdit *edit, const QValidator *inner) : QValidator(edit), m_inner(inner) {}

    State validate(QString &input, int &pos) const override
    {
        // Line breaks become blanks before the inner validator sees the text; "a\r\nb" with the
        // cursor at 4 becomes "a b" with the cursor at 3.
        if (std::any_of(input.cbegin(), input.cend(), isLineBreak)) {
            // The cursor stays after the same character.
            pos = oneLine(input.left(pos)).size();
            input = oneLine(input);
        }
        return m_inner ? m_inner->validate(input, pos) : Acceptable;
    }

    void fixup(QString &input) const override
    {
        if (m_inner)
            m_inner->fixup(input);
    }

private:
    // A QPointer, so an earlier validator that has been deleted is skipped instead of used.
    QPointer<const QValidator> m_inner;
};

} // namespace

QString oneLine(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!isLineBreak(c)) {
            out += c;
            continue;
        }
        // CR LF is one break and gives one blank, not two.
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        out += QLatin1Char(' ');
    }
    return out;
}

void keepOnOneLine(QLineEdit *edit)
{
    // A second call finds the validator already installed, so validators never stack.
    if (dynamic_cast<const OneLineValidator *>(edit->validator()))
        return;
    edit->setValidator(new OneLineValidator(edit, edit->validator()));
    // Text that was there before.
    const QString text = edit->text();
    if (std::any_of(text.cbegin(), text.cend(), isLineBreak))
        edit->setText(text);
}

void keepEditsOnOneLine(QWidget *window)
{
    for (QLineEdit *edit : window->findChildren<QLineEdit *>()) {
        // Skips edits whose window differs (dialogs parented to this window) and the edits inside
        // spin boxes.
        if (edit->window() != window->window() || qobject_cast<QAbstractSpinBox *>(edit->parentWidget()))
            continue;
        keepOnOneLine(edit);
    }
}

QString exactPlainText(const QPlainTextEdit *box)
{
    // Unlike toPlainText, toRawText keeps no-break spaces, but it yields paragraph and line
    // separators, which are mapped to LF here.
    QString text = box->document()->toRawText();
    for (QChar &c : text)
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = QLatin1Char('\n');
    return text;
}

LimitedTextEdit::LimitedTextEdit(QWidget *parent) : QPlainTextEdit(parent)
{
    connect(this, &QPlainTextEdit::textChanged, this, &LimitedTextEdit::cutToLimit);
}

void LimitedTextEdit::setMaxLength(int length)
{
    m_maxLength = qMax(0, length);
    cutToLimit();
}

int LimitedTextEdit::length() const
{
    return document()->characterCount() - 1; // without the closing paragraph separator
}

int LimitedTextEdit::room() const
{
    const QTextCursor c = textCursor();
    // Selected characters count as removed: limit 10, 8 held and 3 selected leave room for 5.
    return m_maxLength - (length() - (c.selectionEnd() - c.selectionStart()));
}

void LimitedTextEdit::keyPressEvent(QKeyEvent *e)
{
    // Paste is left to insertFromMimeData, which cuts the text instead of refusing it.
    if (m_maxLength > 0 && !isReadOnly() && !e->matches(QKeySequence::Paste)) {
        int added = 0;
        if (e->matches(QKeySequence::InsertParagraphSeparator) || e->matches(QKeySequence::InsertLineSeparator)) {
            added = 1;
        } else {
            const QString text = e->text();
            // Only keys producing printable text, or a Tab the box inserts, add characters;
            // Backspace, arrows and other control keys always pass.
            if (!text.isEmpty() && (text.at(0).isPrint() || (text.at(0) == QLatin1Char('\t') && !tabChangesFocus())))
                added = text.size();
        }
        if (added > room()) {
            e->accept(); // refused: nothing changes
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(e);
}

namespace {

// The first `room` characters of a text, without splitting a surrogate pair.
QString fitting(const QString &text, int room)
{
    if (room <= 0)
        return QString();
    if (text.size() <= room)
        return text;
    int keep = room;
    // Keeps one character less when the cut would end on a high surrogate; with room 3 and a pair
    // at positions 2 and 3, two characters remain.
    if (text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep);
}

} // namespace

void LimitedTextEdit::inputMethodEvent(QInputMethodEvent *e)
{
    const QString commit = e->commitString();
    if (m_maxLength > 0 && !commit.isEmpty()) {
        // The text the commit replaces frees its own length as well.
        const int space = room() + e->replacementLength();
        if (commit.size() > space) {
            QInputMethodEvent cut(e->preeditString(), e->attributes());
            cut.setCommitString(fitting(commit, space), e->replacementStart(), e->replacementLength());
            QPlainTextEdit::inputMethodEvent(&cut);
            e->accept();
            return;
        }
    }
    QPlainTextEdit::inputMethodEvent(e);
}

void LimitedTextEdit::insertFromMimeData(const QMimeData *source)
{
    if (m_maxLength <= 0 || !source) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    QString text = source->text();
    if (text.isEmpty())
        return;
    // Merging CR LF first makes it take one unit of room when measuring.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")); // one line break, one character
    text = fitting(text, room());
    if (text.isEmpty())
        return; // nothing fits: the box and its selection stay as they are
    QMimeData plain;
    plain.setText(text);
    QPlainTextEdit::insertFromMimeData(&plain);
}

void LimitedTextEdit::cutToLimit()
{
    // Runs on every textChanged; the setPlainText below fires it again, but the text then fits, so
    // it stops.
    if (m_maxLength <= 0 || length() <= m_maxLength)
        return;
    // Only text set from code gets here; user input never goes beyond the limit.
    QString text = exactPlainText(this);
    const int cursor = textCursor().position();
    setPlainText(fitting(text, m_maxLength));
    QTextCursor c = textCursor();
    // The cursor returns to its old position, clamped to the shortened text.
    c.setPosition(qMin(cursor, length()));
    setTextCursor(c);
}
