#include "platform/ui/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QEvent>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStringList>
#include <QTextDocument>
#include <QTimer>
#include <utility>
#include <vector>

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

// Qt's own interface of a widget with some of its answers changed: every
// question goes to Qt's interface unless the subclass answers it. Qt's
// interface stays registered under an id of its own, and goes with this one.
class DecoratedAccessible : public QAccessibleInterface {
public:
    explicit DecoratedAccessible(QAccessibleInterface *inner) : m_inner(inner), m_innerId(QAccessible::uniqueId(inner))
    {
    }
    ~DecoratedAccessible() override
    {
        // Unless Qt has deleted it already (as it deletes every interface
        // left when the program ends).
        if (QAccessible::accessibleInterface(m_innerId) == m_inner)
            QAccessible::deleteAccessibleInterface(m_innerId);
    }

    bool isValid() const override { return m_inner->isValid(); }
    QObject *object() const override { return m_inner->object(); }
    QWindow *window() const override { return m_inner->window(); }
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override
    {
        return m_inner->relations(match);
    }
    QAccessibleInterface *focusChild() const override { return m_inner->focusChild(); }
    QAccessibleInterface *childAt(int x, int y) const override { return m_inner->childAt(x, y); }
    QAccessibleInterface *parent() const override { return m_inner->parent(); }
    QAccessibleInterface *child(int index) const override { return m_inner->child(index); }
    int childCount() const override { return m_inner->childCount(); }
    int indexOfChild(const QAccessibleInterface *child) const override { return m_inner->indexOfChild(child); }
    QString text(QAccessible::Text t) const override { return m_inner->text(t); }
    void setText(QAccessible::Text t, const QString &text) override { m_inner->setText(t, text); }
    QRect rect() const override { return m_inner->rect(); }
    QAccessible::Role role() const override { return m_inner->role(); }
    QAccessible::State state() const override { return m_inner->state(); }
    QColor foregroundColor() const override { return m_inner->foregroundColor(); }
    QColor backgroundColor() const override { return m_inner->backgroundColor(); }
    void *interface_cast(QAccessible::InterfaceType t) override { return m_inner->interface_cast(t); }

protected:
    QAccessibleInterface *const m_inner;
    const QAccessible::Id m_innerId;
};

// A one-line edit: Qt's interface, whose text comes as one run of text
// attributes over the whole text (the edit has no attributes of its own).
class LineEditAccessible : public DecoratedAccessible, public QAccessibleTextInterface {
public:
    using DecoratedAccessible::DecoratedAccessible;

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface && textOf())
            return static_cast<QAccessibleTextInterface *>(this);
        return DecoratedAccessible::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override { return DecoratedAccessible::text(t); }

    QString attributes(int, int *startOffset, int *endOffset) const override
    {
        *startOffset = 0;
        *endOffset = characterCount();
        return QString();
    }

    void selection(int index, int *startOffset, int *endOffset) const override
    {
        textOf()->selection(index, startOffset, endOffset);
    }
    int selectionCount() const override { return textOf()->selectionCount(); }
    void addSelection(int startOffset, int endOffset) override { textOf()->addSelection(startOffset, endOffset); }
    void removeSelection(int index) override { textOf()->removeSelection(index); }
    void setSelection(int index, int startOffset, int endOffset) override
    {
        textOf()->setSelection(index, startOffset, endOffset);
    }
    int cursorPosition() const override { return textOf()->cursorPosition(); }
    void setCursorPosition(int position) override { textOf()->setCursorPosition(position); }
    QString text(int startOffset, int endOffset) const override { return textOf()->text(startOffset, endOffset); }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                             int *endOffset) const override
    {
        return textOf()->textBeforeOffset(offset, type, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                            int *endOffset) const override
    {
        return textOf()->textAfterOffset(offset, type, startOffset, endOffset);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                         int *endOffset) const override
    {
        return textOf()->textAtOffset(offset, type, startOffset, endOffset);
    }
    int characterCount() const override { return textOf()->characterCount(); }
    QRect characterRect(int offset) const override { return textOf()->characterRect(offset); }
    int offsetAtPoint(const QPoint &point) const override { return textOf()->offsetAtPoint(point); }
    void scrollToSubstring(int startIndex, int endIndex) override { textOf()->scrollToSubstring(startIndex, endIndex); }

private:
    QAccessibleTextInterface *textOf() const { return m_inner->textInterface(); }
};

// A combo box given an accessible name is named by it; Qt names every combo
// box by the text it holds, which stays its value.
class ComboBoxAccessible : public DecoratedAccessible {
public:
    using DecoratedAccessible::DecoratedAccessible;

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            const auto *box = qobject_cast<const QComboBox *>(object());
            if (box && isNamed(box))
                return box->accessibleName();
        }
        return DecoratedAccessible::text(t);
    }
};

// Set while Qt's own interface of a widget is made for a decorated one.
bool g_makingQtInterface = false;
// Cleared when the check at installation finds that Qt does not keep a
// decorated interface as the widget's one.
bool g_decorating = true;

QAccessibleInterface *decoratingFactory(const QString &key, QObject *object)
{
    if (g_makingQtInterface || !g_decorating || !object || !object->isWidgetType())
        return nullptr;
    const bool lineEdit = key == QLatin1String("QLineEdit");
    if (!lineEdit && key != QLatin1String("QComboBox"))
        return nullptr;
    g_makingQtInterface = true;
    QAccessibleInterface *inner = QAccessible::queryAccessibleInterface(object);
    g_makingQtInterface = false;
    if (!inner)
        return nullptr;
    if (lineEdit)
        return new LineEditAccessible(inner);
    return new ComboBoxAccessible(inner);
}

// Whether a widget's decorated interface stays its interface.
bool decoratingHolds()
{
    QLineEdit probe;
    QAccessibleInterface *first = QAccessible::queryAccessibleInterface(&probe);
    return dynamic_cast<LineEditAccessible *>(first) && QAccessible::queryAccessibleInterface(&probe) == first;
}

// Tells assistive tools, through Qt's own connection to the accessibility
// bus (the one Qt's AT-SPI bridge names "a11y"), that the object of `iface`
// is now visible or not. Without that connection nothing is told.
void tellVisible(QAccessibleInterface *iface, bool visible)
{
    static const QString kBusName = QStringLiteral("a11y");
    static const QString kObjectPaths = QStringLiteral("/org/a11y/atspi/accessible/");
    if (!iface || !iface->isValid() || iface->role() == QAccessible::Application)
        return;
    QDBusConnection bus(kBusName);
    if (!bus.isConnected())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(kObjectPaths + QString::number(QAccessible::uniqueId(iface)),
                                                     QStringLiteral("org.a11y.atspi.Event.Object"),
                                                     QStringLiteral("StateChanged"));
    QDBusArgument application;
    application.beginStructure();
    application << bus.baseService() << QDBusObjectPath(kObjectPaths + QStringLiteral("root"));
    application.endStructure();
    signal << QStringLiteral("visible") << int(visible ? 1 : 0) << 0 << QVariant::fromValue(QDBusVariant(QVariant(0)))
           << QVariant::fromValue(application);
    bus.send(signal);
}

bool hasWordCharacters(const QString &text)
{
    for (const QChar c : text)
        if (c.isLetterOrNumber())
            return true;
    return false;
}

// What a display widget shows, in words.
QString shownWords(QWidget *w)
{
    if (const auto *label = qobject_cast<QLabel *>(w))
        return shownLabelText(label).simplified();
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Name).simplified() : QString();
}

// One notification: a widget without size that reads as a notification
// named by its news. It is shown once, as it is made, which makes screen
// readers speak it, and goes some time later: a screen reader that is
// behind still finds its news then (a widget reused for the next news
// would have changed its name, and screen readers drop an event that a
// later one of the same object makes old).
class Notification : public QWidget {
public:
    static constexpr int LifetimeMs = 30000;

    Notification(QWidget *window, const QString &news) : QWidget(window)
    {
        setObjectName(QStringLiteral("notification"));
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_DeleteOnClose);
        setGeometry(0, 0, 0, 0);
        setAccessibleName(news);
        QTimer::singleShot(LifetimeMs, this, &QWidget::close);
        show();
    }
};

class NotificationAccessible : public QAccessibleWidget {
public:
    explicit NotificationAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::Notification) {}
};

QAccessibleInterface *notificationFactory(const QString &key, QObject *object)
{
    if (key == QLatin1String("QWidget") && dynamic_cast<Notification *>(object))
        return new NotificationAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

// The program's announcer, in its outermost window (the one that owns the
// others), so that its notifications outlive a dialog that closes as soon
// as its work is done. It watches the display widgets whose changes are
// announced: each new text of a display widget of a window in view is news.
// News comes at most once in GapMs, so that a burst of changes is one
// notification: the newest text of each display widget that changed, in the
// order in which they were given. A display that changes faster than a
// screen reader can speak is told at its pace, never fallen behind with.
class Announcer : public QObject {
public:
    static constexpr int GapMs = 500;

    explicit Announcer(QWidget *window) : QObject(window), m_window(window)
    {
        setObjectName(QStringLiteral("announcer"));
        m_gap.setSingleShot(true);
        connect(&m_gap, &QTimer::timeout, this, &Announcer::sayNews);
    }

    void say(const QString &news)
    {
        m_latest = new Notification(m_window, news);
        m_sinceSaid.start();
    }

    // The notification made last, while it lasts.
    QWidget *latest() const { return m_latest; }

    void watch(QWidget *display, const QString &caption)
    {
        std::erase_if(m_displays, [](const Display &d) { return d.widget.isNull(); });
        m_displays.push_back({display, caption, shownWords(display), false});
    }

    // A watched display widget has told of a change. A window out of view
    // (one that serves without being shown) has nothing to tell.
    void changed(const QObject *display)
    {
        for (Display &d : m_displays) {
            if (d.widget != display || !d.widget->window()->isVisible())
                continue;
            const QString now = shownWords(d.widget);
            if (now == d.shown)
                continue;
            d.shown = now;
            d.changed = true;
            if (!m_gap.isActive())
                m_gap.start(m_sinceSaid.isValid() ? int(qMax<qint64>(0, GapMs - m_sinceSaid.elapsed())) : 0);
        }
    }

private:
    struct Display {
        QPointer<QWidget> widget;
        QString caption;
        QString shown; // its newest text
        bool changed;  // since the news was last told
    };

    void sayNews()
    {
        QList<std::pair<QString, QString>> news;
        for (Display &d : m_displays)
            if (std::exchange(d.changed, false) && d.widget)
                news.append({d.caption, d.shown});
        const QString text = notificationText(news);
        if (!text.isEmpty())
            say(text);
    }

    QWidget *const m_window;
    QPointer<QWidget> m_latest;
    std::vector<Display> m_displays;
    QTimer m_gap;
    QElapsedTimer m_sinceSaid;
};

// The outermost window of `w`: the window that owns its window, and so on.
QWidget *outermostWindow(const QWidget *w)
{
    QWidget *window = w->window();
    while (window->parentWidget())
        window = window->parentWidget()->window();
    return window;
}

Announcer *announcerFor(const QWidget *w, bool make)
{
    QWidget *window = outermostWindow(w);
    for (QObject *child : window->children())
        if (auto *a = dynamic_cast<Announcer *>(child))
            return a;
    return make ? new Announcer(window) : nullptr;
}

// The display widgets whose changes are announced, and by which announcer.
QHash<const QObject *, QPointer<Announcer>> &watchedDisplays()
{
    static QHash<const QObject *, QPointer<Announcer>> displays;
    return displays;
}

void handleAccessibilityUpdate(QAccessibleEvent *event);

// Hands an event on to the platform's bridge to assistive tools.
void passOn(QAccessibleEvent *event)
{
    // With no handler installed, Qt hands the event to the bridge itself.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(handleAccessibilityUpdate);
}

// Every accessibility event of the program, while an assistive tool listens.
void handleAccessibilityUpdate(QAccessibleEvent *event)
{
    // A table model change is applied to the table's interface before this
    // handler runs; handed on, it would be applied twice, and the AT-SPI
    // bridge of Qt 6.4 does nothing else with it (a later Qt's bridge may
    // turn it into row signals: look here when Qt is upgraded).
    if (event->type() != QAccessible::TableModelChanged)
        passOn(event);
    switch (event->type()) {
    case QAccessible::ObjectShow:
    case QAccessible::ObjectHide:
        if (event->child() < 0)
            tellVisible(event->accessibleInterface(), event->type() == QAccessible::ObjectShow);
        break;
    case QAccessible::NameChanged:
    case QAccessible::ValueChanged:
        if (Announcer *a = watchedDisplays().value(event->object()))
            a->changed(event->object());
        break;
    default:
        break;
    }
}

// Watches every widget of the program for the rules on hints and labels.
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
            announceShown(label);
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
    QAccessible::installFactory(decoratingFactory);
    QAccessible::installFactory(notificationFactory);
    g_decorating = decoratingHolds();
    QAccessible::installUpdateHandler(handleAccessibilityUpdate);
    qApp->installEventFilter(new AccessibilityRules(qApp));
}

QString shownDescription(const QWidget *w, const QString &shown)
{
    QString own = w->accessibleDescription();
    if (own.isEmpty())
        own = w->toolTip();
    return own.isEmpty() ? shown : own;
}

void announceShown(QWidget *w)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    if (!iface)
        return;
    QAccessibleEvent named(w, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    if (QAccessibleValueInterface *value = iface->valueInterface()) {
        QAccessibleValueChangeEvent changed(w, value->currentValue());
        QAccessible::updateAccessibility(&changed);
    }
    if (w->accessibleDescription().isEmpty() && w->toolTip().isEmpty()) {
        QAccessibleEvent described(w, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&described);
    }
}

QString notificationText(const QList<std::pair<QString, QString>> &news)
{
    QStringList parts;
    for (const auto &[caption, text] : news) {
        if (!hasWordCharacters(text))
            continue;
        QString part = caption.isEmpty() ? text : caption + QLatin1Char(' ') + text;
        if (part.back().isLetterOrNumber())
            part += QLatin1Char('.'); // a caption ending in ":" runs on into the next part
        parts << part;
    }
    return parts.join(QLatin1Char(' '));
}

void announceChanges(QWidget *display, const QString &caption)
{
    Announcer *a = announcerFor(display, true);
    a->watch(display, caption);
    watchedDisplays().insert(display, a);
    QObject::connect(display, &QObject::destroyed, [display] { watchedDisplays().remove(display); });
}

void announce(QWidget *window, const QString &text)
{
    if (window->isVisible())
        announcerFor(window, true)->say(text);
}

QWidget *notificationOf(const QWidget *window)
{
    Announcer *a = announcerFor(window, false);
    return a ? a->latest() : nullptr;
}
