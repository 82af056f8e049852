#include "frame/submitUnit.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"
#include "platform/http.h"
#include "platform/widgets/aled.h"
#include "platform/widgets/marscaption.h"
#include "platform/widgets/titlebar.h"
#include "platform/version.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QIcon>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

TForm1 *Form1 = nullptr;

namespace {
constexpr int kDescriptionMaxLength = 256;
}

TForm1::TForm1(QWidget *parent) : QMainWindow(parent)
{
    Form1 = this;
    setupUi(this);
    setWindowTitle(QStringLiteral("Vexlor(tm) " VEXLOR_VERSION));

    // The client area below the caption strip and the menu: 601 x 410.
    Bevel2->setFixedSize(601, 2);
    PageControl1->setFixedSize(601, 408);

    HTTP1 = new THTTP(this);
    HTTP1->setObjectName(QStringLiteral("HTTP1"));
    HTTP2 = new THTTP(this);
    HTTP2->setObjectName(QStringLiteral("HTTP2"));

    SaveDialog1 = new QFileDialog(this);
    SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
    SaveDialog1->setOption(QFileDialog::DontUseNativeDialog);
    SaveDialog1->setAcceptMode(QFileDialog::AcceptSave); // asks before replacing a file
    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setOption(QFileDialog::DontUseNativeDialog);
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);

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
    setFixedSize(sizeHint());

    wireHandlers();
    implementer = ImplementerSettings::load();
    FormCreate();
}

TForm1::~TForm1()
{
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::wireHandlers()
{
    connect(Exit1, &QAction::triggered, this, &TForm1::Exit1Click);
    connect(proxycheck, &QCheckBox::toggled, this, &TForm1::proxycheckClick);
    connect(proxyserver, &QLineEdit::textChanged, this, &TForm1::proxyserverChange);
    connect(proxyport, &QLineEdit::textChanged, this, &TForm1::proxyportChange);
    connect(BitBtn12, &QPushButton::clicked, this, &TForm1::BitBtn12Click);
    connect(TransparentButton2, &QPushButton::clicked, this, &TForm1::BitBtn15Click);
    connect(BitBtn16, &QPushButton::clicked, this, &TForm1::BitBtn16Click);
    connect(BitBtn17, &QPushButton::clicked, this, &TForm1::BitBtn17Click);
    connect(cleardbb, &QPushButton::clicked, this, &TForm1::cleardbbClick);
    url2->installEventFilter(this);
    // The description box holds at most 256 characters.
    connect(desc, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = desc->toPlainText();
        if (text.size() > kDescriptionMaxLength) {
            const bool blocked = desc->blockSignals(true);
            desc->setPlainText(text.left(kDescriptionMaxLength));
            desc->moveCursor(QTextCursor::End);
            desc->blockSignals(blocked);
        }
    });
}

void TForm1::FormCreate()
{
    try {
        // 1. Base folder.
        basedir = QDir::currentPath() + QLatin1Char('/');
        autorunflag = false;
        // 2. Settings.
        readSettings();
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
    if (FormClose())
        event->accept();
    else
        event->ignore();
}

void TForm1::Exit1Click()
{
    close();
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == url2 && event->type() == QEvent::FocusOut)
        url2Exit();
    return QMainWindow::eventFilter(watched, event);
}
