/*
 * Builds the main window and runs its life cycle. The constructor makes the helper objects, wires
 * the handler groups, loads the implementer settings and then runs FormCreate's start-up steps.
 * closeEvent first stops any long actions registered with beginLongAction and retries the close
 * once the last one ends; only then does FormClose save.
 */
#include "frame/submitUnit.h"
#include "platform/ui/dialogs.h"
#include "platform/base/exceptions.h"
#include "platform/ui/guard.h"
#include "platform/ui/pages.h"
#include "platform/base/pvlurl.h"
#include "platform/base/http.h"
#include "platform/ui/textboxes.h"
#include "platform/ui/widgets/aled.h"
#include "platform/ui/widgets/marscaption.h"
#include "platform/ui/widgets/titlebar.h"
#include "platform/base/version.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QIcon>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

QPointer<QWidget> autobatch;

TForm1::TForm1(QWidget *parent) : QMainWindow(parent)
{
    setupUi(this);
    keepEditsOnOneLine(this);
    setWindowTitle(QStringLiteral("Vexlor(tm) " VEXLOR_VERSION));

    // The client area below the caption strip and the menu: 601 x 410.
    Bevel2->setFixedSize(601, 2);
    PageControl1->setFixedSize(601, 408);

    pageEnter = new PageEnterWatcher(this);

    HTTP1 = new THTTP(this);
    HTTP1->setObjectName(QStringLiteral("HTTP1"));
    HTTP2 = new THTTP(this);
    HTTP2->setObjectName(QStringLiteral("HTTP2"));

    gourl = new TpvlUrl(this);
    gourl->setObjectName(QStringLiteral("gourl"));

    // A button with an iconTheme property gets that theme icon, or the standard open-dialog icon
    // when the theme provides none.
    for (QPushButton *b : findChildren<QPushButton *>()) {
        const QString theme = b->property("iconTheme").toString();
        if (!theme.isEmpty()) {
            QIcon icon = QIcon::fromTheme(theme);
            if (icon.isNull())
                icon = style()->standardIcon(QStyle::SP_DialogOpenButton);
            b->setIcon(icon);
        }
    }

    // The caption strip is the title bar: system menu, minimize and close.
    setupTitleBar(this, MarsCaption1, TitleButton::SystemMenu | TitleButton::Minimize | TitleButton::Close);
    // Fixed at the size hint, taken after the pages and the title bar have their sizes, so the
    // window cannot be resized.
    setFixedSize(sizeHint());

    wireHandlers();
    wireLogHandlers();
    wireHelpHandlers();
    wireTraceHandlers();
    wireSubmitHandlers();
    wireReportHandlers();
    wireRankHandlers();
    wireProfileHandlers();
    wirePageBuilderHandlers();
    wireUpdateHandlers();
    // Loaded before FormCreate because readSettings takes the OstraURL default from
    // implementer.makerHomePage.
    implementer = ImplementerSettings::load();
    FormCreate();
}

TForm1::~TForm1() = default;

QFileDialog *TForm1::SaveDialog1()
{
    // Created on the first call and owned by the window; later calls reuse it, so settings such as
    // the filter set by chooseWav stay until they are changed.
    if (!m_saveDialog) {
        m_saveDialog = new QFileDialog(this);
        m_saveDialog->setObjectName(QStringLiteral("SaveDialog1"));
        m_saveDialog->setOption(QFileDialog::DontUseNativeDialog);
        m_saveDialog->setAcceptMode(QFileDialog::AcceptSave); // asks before replacing a file
    }
    return m_saveDialog;
}

QFileDialog *TForm1::OpenDialog1()
{
    if (!m_openDialog) {
        m_openDialog = new QFileDialog(this);
        m_openDialog->setObjectName(QStringLiteral("OpenDialog1"));
        m_openDialog->setOption(QFileDialog::DontUseNativeDialog);
        m_openDialog->setAcceptMode(QFileDialog::AcceptOpen);
        m_openDialog->setFileMode(QFileDialog::AnyFile);
    }
    return m_openDialog;
}

void TForm1::wireHandlers()
{
    connectGuarded(Exit1, &QAction::triggered, this, &TForm1::Exit1Click);
    connectGuarded(proxycheck, &QCheckBox::toggled, this, &TForm1::proxycheckClick);
    connectGuarded(proxyserver, &QLineEdit::textChanged, this, &TForm1::proxyserverChange);
    connectGuarded(proxyport, &QLineEdit::textChanged, this, &TForm1::proxyportChange);
    connectGuarded(BitBtn12, &QPushButton::clicked, this, &TForm1::BitBtn12Click);
    connectGuarded(TransparentButton2, &QPushButton::clicked, this, &TForm1::BitBtn15Click);
    connectGuarded(BitBtn16, &QPushButton::clicked, this, &TForm1::BitBtn16Click);
    connectGuarded(BitBtn17, &QPushButton::clicked, this, &TForm1::BitBtn17Click);
    connectGuarded(cleardbb, &QPushButton::clicked, this, &TForm1::cleardbbClick);
    // url2 has no exit signal, so eventFilter turns its focus-out into url2Exit.
    url2->installEventFilter(this);
}

void TForm1::FormCreate()
{
    try {
        // 1. Base folder.
        basedir = QDir::currentPath() + QLatin1Char('/');
        autorunflag = false;
        // 2. Settings.
        readSettings();
        // Each flag records that its data was read, and FormClose writes back only what was read.
        // An exception, or a failed category list or engine index, leaves the later flags false
        // and those files untouched at close.
        m_settingsRead = true;
        // 3. Proxy.
        applyProxy();
        // 4. Category list.
        if (!loadCategoryList())
            return;
        // 5. Engine index.
        if (!loadEngineIndex())
            return;
        // 6. Sorted engine list, first search engine, run light off.
        sortEngineList();
        isradio->setChecked(true);
        Led->setActive(false);
        // 7. Last site.
        readLastSite();
        m_lastSiteRead = true;
        // 8. Data version.
        checkDataVersion();
        // 9. Custom message.
        readCustomMessage();
        m_customMessageRead = true;
        // 10. Custom engines.
        loadCustomEngines();
    } catch (const Exception &e) {
        // An Exception from any step is shown and ends start-up; the steps after it do not run.
        ShowErrorBox(e.message());
    }
}

void TForm1::FormShow()
{
    if (url1->currentText().isEmpty())
        url1->setEditText(QStringLiteral("http://"));
}

void TForm1::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

bool TForm1::FormClose()
{
    try {
        // 1. Sites folder.
        const QString sites = path(QStringLiteral("sites"));
        // The sites folder is made first because writeLastSite writes sites/last.vrx into it. If
        // it cannot be made, nothing is saved and the close is refused.
        if (!QDir(sites).exists() && !QDir().mkpath(sites))
            throw EInOutError(QStringLiteral("Cannot create the folder \"%1\".").arg(sites));
        // 2. Custom message.
        if (m_customMessageRead)
            writeCustomMessage();
        // 3. Settings.
        if (m_settingsRead)
            writeSettings();
        // 4. Last site.
        if (m_lastSiteRead)
            writeLastSite();
    } catch (const Exception &e) {
        ShowErrorBox(e.message());
        return false;
    }
    return true;
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // While long actions run, the close is refused and each action's stop function is called.
    // m_closePending keeps repeated close requests from calling them again.
    if (!m_longActions.empty()) {
        // Stop what runs; the window closes once it has ended.
        event->ignore();
        if (!m_closePending) {
            m_closePending = true;
            // The stop functions are copied first, because a stop may end its action and erase it
            // from m_longActions during the loop.
            std::vector<std::function<void()>> stops;
            for (const auto &entry : m_longActions)
                stops.push_back(entry.second);
            for (auto &stop : stops)
                runHandler(stop);
        }
        return;
    }
    const bool closed = FormClose();
    // Cleared whether or not saving worked, so a refused close is not retried on its own when a
    // later action ends.
    m_closePending = false;
    if (closed)
        event->accept();
    else
        event->ignore();
}

int TForm1::beginLongAction(std::function<void()> stop)
{
    const int id = m_nextLongAction++;
    m_longActions.emplace(id, std::move(stop));
    return id;
}

void TForm1::endLongAction(int id)
{
    m_longActions.erase(id);
    if (m_closePending && m_longActions.empty()) {
        // The close waits until the running handlers have returned. It checks the state again
        // because another action may have begun in between, and the QPointer skips a window that
        // has already been destroyed.
        whenHandlersReturned([form = QPointer<TForm1>(this)] {
            if (form && form->m_closePending && form->m_longActions.empty())
                form->close();
        });
    }
}

// Construction begins a long action and destruction ends it, which may complete a pending close.
LongActionScope::LongActionScope(TForm1 *form, std::function<void()> stop)
    : m_form(form), m_id(form->beginLongAction(std::move(stop)))
{
}

LongActionScope::~LongActionScope() { m_form->endLongAction(m_id); }

void TForm1::Exit1Click()
{
    close();
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    // Only url2's focus-out is handled; every event still goes on to the base filter.
    if (watched == url2 && event->type() == QEvent::FocusOut)
        url2Exit();
    return QMainWindow::eventFilter(watched, event);
}
