// A writer of another machine for the tests: opens the compound file named on its command line
// for writing, adds one stream and releases. Exits 0 when every step answered S_OK, else 10 +
// the step that failed (its status on standard error).
//   cfb_taker <file> <stream> <bytes> [--locks-not-shared]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cfb.h"
#include "fileio.h"
#include "unicode.h"

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  // As on a share, whose clients each keep their own open file description locks.
  if (argc > 4 && std::strcmp(argv[4], "--locks-not-shared") == 0) cfb::SetFileLocksIgnoredForTests(true);
  const std::u16string path = unicode::Utf8ToUtf16(argv[1], unicode::Policy::kLossless);
  const std::u16string stream = unicode::Utf8ToUtf16(argv[2], unicode::Policy::kLossless);
  const std::string data(static_cast<std::size_t>(std::atol(argv[3])), 't');
  auto failed = [](int step, HRESULT hr) {
    std::fprintf(stderr, "cfb_taker: step %d: %08x\n", step, static_cast<unsigned>(hr));
    return 10 + step;
  };
  IStorage* root = nullptr;
  HRESULT hr = StgOpenStorage(path.c_str(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, &root);
  if (FAILED(hr)) return failed(0, hr);
  IStream* s = nullptr;
  hr = root->CreateStream(stream.c_str(), STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &s);
  if (FAILED(hr)) return failed(1, hr);
  hr = s->Write(data.data(), static_cast<ULONG>(data.size()), nullptr);
  s->Release();
  if (FAILED(hr)) return failed(2, hr);
  hr = root->Commit(0);
  root->Release();
  return FAILED(hr) ? failed(3, hr) : 0;
}
