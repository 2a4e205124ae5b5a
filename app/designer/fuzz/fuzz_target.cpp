// libFuzzer entry: every input is a candidate custom template file, loaded as the designer's
// Load Custom Template loads it, through the template store library found by its class id.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include <unistd.h>

#include "templateload.h"
#include "xcom/xcom.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A registry of its own that holds the template store alone: the document root is created
  // by class id as the program creates it, and nothing else a file names can be.
  std::string dir = (std::filesystem::temp_directory_path() / "templatefuzz-XXXXXX").string();
  if (!::mkdtemp(dir.data())) std::abort();
  setenv("XCOM_REGISTRY", (dir + "/xcom.reg").c_str(), 1);
  std::string why;
  if (FAILED(xcom::RegisterServerLibrary(KYP_LIBRARY, &why))) {
    std::cerr << "cannot register " << KYP_LIBRARY << ": " << why << "\n";
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  templatefuzz::RunOne(data, size);
  return 0;
}
