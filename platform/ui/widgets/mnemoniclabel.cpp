/*
 * Gives a label a mnemonic key kept apart from its text. setMnemonic() keeps the key and makes an
 * Alt shortcut that focuses the buddy. mnemonicPosition() picks which character of the current
 * text to underline, and paintEvent() draws the plain text through the style with a "&" put before
 * that character. Rich text, a pixmap, or a text without the key fall back to QLabel's own
 * painting.
 */
#include "platform/ui/widgets/mnemoniclabel.h"

#include <QKeySequence>
#include <QPainter>
#include <QShortcut>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>

TMnemonicLabel::TMnemonicLabel(QWidget *parent) : QLabel(parent) {}

void TMnemonicLabel::setMnemonic(const QString &key)
{
    // Only the first character counts. The old shortcut is deleted before anything else, so an
    // empty or non-alphanumeric key leaves no shortcut at all.
    m_key = key.left(1);
    delete m_shortcut;
    m_shortcut = nullptr;
    if (m_key.isEmpty() || !m_key.at(0).isLetterOrNumber())
        return;
    // A window shortcut of a label that is out of view (a page not shown)
    // does not fire.
    m_shortcut = new QShortcut(QKeySequence(QStringLiteral("Alt+") + m_key.toUpper()), this);
    connect(m_shortcut, &QShortcut::activated, this, [this] {
        QWidget *target = buddy();
        // Nothing happens when there is no buddy, or when it is disabled or takes no focus.
        if (target && target->isEnabled() && target->focusPolicy() != Qt::NoFocus)
            target->setFocus(Qt::ShortcutFocusReason);
    });
    update();
}

int TMnemonicLabel::mnemonicPosition() const
{
    if (m_key.isEmpty())
        return -1;
    const QString shown = text();
    const QChar key = m_key.at(0).toLower();
    int first = -1;
    for (int i = 0; i < shown.size(); ++i) {
        if (shown.at(i).toLower() != key)
            continue;
        // A match at the start of a word wins at once. For example, key "s" in "3 items selected"
        // returns 8 rather than the 6 of "items", which is only kept as the fallback.
        if (i == 0 || !shown.at(i - 1).isLetterOrNumber())
            return i;
        if (first < 0)
            first = i;
    }
    return first;
}

void TMnemonicLabel::paintEvent(QPaintEvent *event)
{
    const int at = mnemonicPosition();
    const bool richText = textFormat() == Qt::RichText || (textFormat() == Qt::AutoText && Qt::mightBeRichText(text()));
    if (at < 0 || richText || !pixmap().isNull()) {
        QLabel::paintEvent(event);
        return;
    }
    // The text as QLabel draws plain text, with "&" before the mnemonic
    // (and every "&" of the text doubled, to show as itself).
    QString marked = text().left(at);
    // The text's own ampersands are doubled so they show as themselves. For example, text "A&B"
    // with the key at 2 becomes "A&&&B".
    marked.replace(QLatin1Char('&'), QStringLiteral("&&"));
    marked += QLatin1Char('&');
    marked += QString(text().mid(at)).replace(QLatin1Char('&'), QStringLiteral("&&"));

    QPainter painter(this);
    drawFrame(&painter);
    QStyleOption opt;
    opt.initFrom(this);
    int flags = int(QStyle::visualAlignment(layoutDirection(), alignment())) | Qt::TextShowMnemonic;
    if (wordWrap())
        flags |= Qt::TextWordWrap;
    // With styles that show underlines only on request, the marker is hidden as well.
    if (!style()->styleHint(QStyle::SH_UnderlineShortcut, &opt, this))
        flags |= Qt::TextHideMnemonic;
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&painter, area, flags, opt.palette, isEnabled(), marked, foregroundRole());
}
