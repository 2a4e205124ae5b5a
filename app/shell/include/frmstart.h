// frmStart: the program's start. A second start of the program for the same user and program
// folder brings the running one's window up and ends without reading or writing any setting;
// the first loads and shows the main window and runs until Exit.
#pragma once

class QApplication;

namespace app {

class frmStart {
 public:
  // The process's own settings, before anything else runs: a write past the file-size limit
  // (ulimit -f, a quota that signals) fails with EFBIG, which every file layer reports as a
  // full disk, instead of SIGXFSZ ending the program without a word.
  static void PrepareProcess();
  // The process's exit code.
  static int Run(QApplication& application);
};

}  // namespace app
