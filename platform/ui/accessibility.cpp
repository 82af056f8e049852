#include "platform/ui/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTextDocument>

namespace {

// Dynamic properties: the hint copied into the accessible description, and
// the text of a named label as last announced.
constexpr char kCopiedHint[] = "accessibleCopiedHint";
constexpr char kAnnouncedText[] = "accessibleAnnouncedText";

QString withoutMnemonics(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i; // "&x" shows x, "&&" shows &
        out += text[i];
    }
    return out;
}

QString shownLabelText(const QLabel *label)
{
    QString text = label->text();
    if (label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
        QTextDocument doc;
        doc.setHtml(text);
        text = doc.toPlainText();
    }
    if (label->buddy())
        text = withoutMnemonics(text);
    return text;
}

bool isNamed(const QWidget *w)
{
    return !w->accessibleName().isEmpty();
}

// A label as Qt presents it, except that a label with an accessible name
// keeps its shown text readable as its value and description.
class LabelAccessible : public QAccessibleWidget {
public:
    explicit LabelAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::StaticText) {}

    QLabel *label() const { return static_cast<QLabel *>(widget()); }

    QAccessible::Role role() const override
    {
        const QLabel *l = label();
        if (!l->pixmap().isNull() || !l->picture().isNull() || l->movie())
            return QAccessible::Graphic;
        return QAccessible::StaticText;
    }

    QString text(QAccessible::Text t) const override
    {
        const QLabel *l = label();
        switch (t) {
        case QAccessible::Name:
            return isNamed(l) ? l->accessibleName() : shownLabelText(l);
        case QAccessible::Value:
            return isNamed(l) ? shownLabelText(l) : QString();
        case QAccessible::Description:
            return isNamed(l) ? shownDescription(l, shownLabelText(l)) : QAccessibleWidget::text(t);
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QList<QPair<QAccessibleInterface *, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override
    {
        auto rels = QAccessibleWidget::relations(match);
        if (match & QAccessible::Labelled) {
            if (QWidget *buddy = label()->buddy())
                if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(buddy))
                    rels.append({iface, QAccessible::Labelled});
        }
        return rels;
    }
};

QAccessibleInterface *labelFactory(const QString &key, QObject *object)
{
    if (key == QLatin1String("QLabel") && qobject_cast<QLabel *>(object))
        return new LabelAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

// Watches every widget of the program for the two rules.
class AccessibilityRules : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ToolTipChange && watched->isWidgetType())
            copyHint(static_cast<QWidget *>(watched));
        else if (event->type() == QEvent::Paint)
            if (auto *label = qobject_cast<QLabel *>(watched); label && isNamed(label))
                announceLabelText(label);
        return false;
    }

private:
    static void copyHint(QWidget *w)
    {
        const QString description = w->accessibleDescription();
        const QVariant copied = w->property(kCopiedHint);
        if (!description.isEmpty() && description != copied.toString())
            return; // a description of the control's own
        const QString hint = w->toolTip();
        w->setProperty(kCopiedHint, hint);
        w->setAccessibleDescription(hint);
    }

    static void announceLabelText(QLabel *label)
    {
        const QString text = shownLabelText(label);
        const QVariant last = label->property(kAnnouncedText);
        if (last.isValid() && last.toString() == text)
            return;
        label->setProperty(kAnnouncedText, text);
        if (last.isValid())
            announceShown(label, text);
    }
};

} // namespace

void installAccessibility()
{
    static bool installed = false;
    if (installed || !qApp)
        return;
    installed = true;
    QAccessible::installFactory(labelFactory);
    qApp->installEventFilter(new AccessibilityRules(qApp));
}

QString shownDescription(const QWidget *w, const QString &shown)
{
    QString own = w->accessibleDescription();
    if (own.isEmpty())
        own = w->toolTip();
    return own.isEmpty() ? shown : own;
}

void announceShown(QWidget *w, const QVariant &value)
{
    QAccessibleValueChangeEvent changed(w, value);
    QAccessible::updateAccessibility(&changed);
    if (w->accessibleDescription().isEmpty() && w->toolTip().isEmpty()) {
        QAccessibleEvent described(w, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&described);
    }
}
