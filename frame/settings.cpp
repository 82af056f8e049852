// The settings kept in the settings store, and the proxy and sound choosers
// of the Options page.
#include "frame/submitUnit.h"
#include "platform/base/convert.h"
#include "platform/ui/dialogs.h"
#include "platform/base/exceptions.h"
#include "platform/base/http.h"
#include "platform/base/regini.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>

namespace {

const QString kSubkey = QStringLiteral("init");

struct Setting {
    const char *readName;
    const char *writeName;
    QLineEdit *TForm1::*edit;   // text setting
    QCheckBox *TForm1::*box;    // on/off setting
    // A text setting's value while the store has none: the text, or the
    // named value of the implementer settings.
    const char *defaultText = nullptr;
    QString ImplementerSettings::*defaultFrom = nullptr;
};

// In the order in which they are read and written.
const Setting kSettings[] = {
    {"ostraname", "OstraName", &TForm1::ostraname, nullptr, "Vexlor"},
    {"ostraurl", "OstraURL", &TForm1::ostraurl, nullptr, nullptr, &ImplementerSettings::makerHomePage},
    {"Proxy", "Proxy", nullptr, &TForm1::proxycheck},
    {"ProxyServer", "ProxyServer", &TForm1::proxyserver, nullptr},
    {"ProxyPort", "ProxyPort", &TForm1::proxyport, nullptr, "80"},
    {"AutoMail", "AutoMail", nullptr, &TForm1::emailcheck},
    {"AutoHTML", "AutoHTML", nullptr, &TForm1::htmlcheck},
    {"AutoText", "AutoText", nullptr, &TForm1::textcheck},
    {"PBForward", "PBForward", nullptr, &TForm1::forwardcheck},
    {"SMTPServer", "SMTPServer", &TForm1::smtpserv, nullptr},
    {"EMAILaddr", "EMAILaddr", &TForm1::fromaddr, nullptr},
    {"EMAILFrom", "EMAILFrom", &TForm1::emailfrom, nullptr, "Vexlor by Zentrova"},
    {"EMAILSubject", "EMAILSubject", &TForm1::emailsubj, nullptr, "Vexlor Report"},
    {"WAVSubmission", "WAVSubmission", nullptr, &TForm1::subwavchk},
    {"WAVSiteRun", "WAVSiteRun", nullptr, &TForm1::sitewavchk},
    {"WAVComplete", "WAVComplete", nullptr, &TForm1::completewavchk},
    {"WAVFailure", "WAVFailure", nullptr, &TForm1::failwavchk},
    {"SubmissionWAV", "SubmissionWAV", &TForm1::subwav, nullptr},
    {"SiteRunWAV", "SiteRunWAV", &TForm1::sitewav, nullptr},
    {"CompleteWAV", "CompleteWAV", &TForm1::completewav, nullptr},
    {"FailureWAV", "FailureWAV", &TForm1::failwav, nullptr},
};

QString textDefault(const Setting &s, const ImplementerSettings &impl)
{
    if (s.defaultFrom)
        return impl.*s.defaultFrom;
    return QString::fromLatin1(s.defaultText);
}

} // namespace

void TForm1::readSettings()
{
    const TRegIniFile reg(ImplementerSettings::registryKey());
    for (const Setting &s : kSettings) {
        const QString valueName = QString::fromLatin1(s.readName);
        if (s.edit) {
            const QString value = reg.ValueExists(kSubkey, valueName)
                                      ? reg.ReadString(kSubkey, valueName, QString())
                                      : textDefault(s, implementer);
            (this->*s.edit)->setText(value); // runs the edit's change handling
        } else {
            const auto number = trySettingToInt(reg.ReadString(kSubkey, valueName, QString())).value_or(0);
            QCheckBox *box = this->*s.box;
            if (number == 1)
                box->setChecked(true);
            else if (number == 0)
                box->setChecked(false);
        }
    }
}

void TForm1::writeSettings()
{
    TRegIniFile reg(ImplementerSettings::registryKey());
    for (const Setting &s : kSettings) {
        const QString valueName = QString::fromLatin1(s.writeName);
        if (s.edit)
            reg.WriteString(kSubkey, valueName, (this->*s.edit)->text());
        else
            reg.WriteString(kSubkey, valueName, (this->*s.box)->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    }
}

// The submission client goes through the proxy only while "Proxy Server" is
// ticked.
void TForm1::applyProxy()
{
    // A port text that does not convert was reported while it was read.
    if (const auto port = tryStrToInt(proxyport->text()))
        m_proxyPort = static_cast<uint16_t>(*port);
    proxycheckClick();
}

void TForm1::proxycheckClick()
{
    const bool on = proxycheck->isChecked();
    proxyserver->setEnabled(on);
    proxyport->setEnabled(on);
    HTTP1->setProxyServer(on ? proxyserver->text() : QString());
    HTTP1->setProxyPort(m_proxyPort);
}

void TForm1::proxyserverChange()
{
    if (proxycheck->isChecked())
        HTTP1->setProxyServer(proxyserver->text());
}

void TForm1::proxyportChange()
{
    const QString text = proxyport->text();
    const auto port = tryStrToInt(text);
    if (!port) {
        ShowErrorBox(invalidIntegerMessage(text));
        return;
    }
    m_proxyPort = static_cast<uint16_t>(*port); // the low 16 bits
    if (proxycheck->isChecked())
        HTTP1->setProxyPort(m_proxyPort);
}

// The file picked or typed is taken as it is, whether or not it exists;
// a typed name without an extension gets ".WAV".
void TForm1::chooseWav(QLineEdit *edit)
{
    OpenDialog1()->setNameFilter(QStringLiteral("WAV files (*.WAV *.wav)"));
    OpenDialog1()->setDefaultSuffix(QStringLiteral("WAV")); // only added to a name without a dot
    OpenDialog1()->setWindowTitle(QStringLiteral("Select a WAV Sound"));
    OpenDialog1()->setFileMode(QFileDialog::AnyFile);
    if (OpenDialog1()->exec() != QDialog::Accepted)
        return;
    const QStringList files = OpenDialog1()->selectedFiles();
    if (!files.isEmpty())
        edit->setText(files.first());
}

void TForm1::BitBtn12Click() { chooseWav(subwav); }
void TForm1::BitBtn15Click() { chooseWav(sitewav); }
void TForm1::BitBtn16Click() { chooseWav(completewav); }
void TForm1::BitBtn17Click() { chooseWav(failwav); }
