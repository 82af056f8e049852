#include "frame/startup.h"
#include "platform/ui/accessibility.h"

#include <QApplication>
#include <QFont>
#include <csignal>

int main(int argc, char **argv)
{
    // A file size limit makes a write fail (and the error box say so) instead
    // of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication app(argc, argv);
    installAccessibility();
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
    return runProgram(app);
}
