// frmStart: single instance, then the main window's load and the event loop.
#include "frmstart.h"

#include <signal.h>

#include <QApplication>
#include <cstdio>
#include <memory>

#include "components.h"
#include "drivetablenotice.h"
#include "forms.h"
#include "frmmain.h"
#include "programfolder.h"
#include "singleinstance.h"

namespace app {

namespace {
void OnFileSizeLimit(int) {}
}  // namespace

void frmStart::PrepareProcess() {
  // Caught and let go rather than ignored: an ignored signal stays ignored in the programs
  // started from here (a catalogued file opened), a caught one goes back to its default there.
  struct sigaction action {};
  action.sa_handler = OnFileSizeLimit;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGXFSZ, &action, nullptr);
}

int frmStart::Run(QApplication& application) {
  SingleInstance instance(SingleInstance::KeyFor(platform::ProgramFolder()));
  if (!instance.Claim()) {
    // Another start runs: its window comes up and this one ends; a first start that does not
    // answer is said so before this one ends.
    return instance.ActivateFirstOrSaySo(platform::ProgramFolder()) ? 0 : 1;
  }
  // The component registry of this program folder may not know the libraries yet (a new
  // program folder, or a registry written for another copy of the program): the libraries
  // beside the executable register themselves into it before the main window creates the
  // browser control. A failure still starts the program; the control's absence is shown.
  std::string why;
  if (FAILED(RegisterShippedComponents(&why))) std::fprintf(stderr, "xendora: %s\n", why.c_str());
  // The program ends only through Exit, never because its last visible window closed (the
  // main window may be hidden in the tray while a dialog closes).
  application.setQuitOnLastWindowClosed(false);
  forms::SetAppTitle(QStringLiteral("Xendora"));
  auto main = std::make_unique<frmMain>();
  QObject::connect(&instance, &SingleInstance::activateRequested, main.get(),
                   [window = main.get()] { window->ActivateFromSecondInstance(); });
  main->Form_Load();
  main->show();
  main->activateWindow();
  ShowDriveTableProblems();
  const int code = application.exec();
  main.reset();
  return code;
}

}  // namespace app
