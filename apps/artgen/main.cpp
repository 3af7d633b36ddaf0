// artgen: paints the hub's images from their list.
//
//   artgen LIST OUTDIR          writes the images whose pixels changed
//   artgen --check LIST OUTDIR  writes nothing; exits 1 when an image is missing, differs from
//                               what the list makes, or has no entry in the list
#include <fstream>
#include <iostream>
#include <sstream>

#include "art.h"

int main(int argc, char** argv) {
  bool check = false;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--check")
      check = true;
    else
      args.push_back(a);
  }
  if (args.size() != 2) {
    std::cerr << "usage: artgen [--check] LIST OUTDIR\n";
    return 2;
  }
  std::ifstream in(args[0], std::ios::binary);
  if (!in) {
    std::cerr << "artgen: cannot read " << args[0] << "\n";
    return 2;
  }
  platform::Value doc = platform::Value::parse(in, nullptr, false);
  if (doc.is_discarded()) {
    std::cerr << "artgen: " << args[0] << " is not JSON\n";
    return 2;
  }
  art::List list;
  std::string error;
  if (!art::ReadList(doc, list, error)) {
    std::cerr << "artgen: " << args[0] << ": " << error << "\n";
    return 2;
  }
  std::vector<std::string> problems;
  int written = 0;
  bool ok = art::Generate(list, args[1], check, problems, &written);
  for (const std::string& p : problems) std::cerr << "artgen: " << p << "\n";
  if (check) {
    std::cout << "artgen: " << list.entries.size() << " images "
              << (ok ? "match their list" : "out of date") << "\n";
  } else {
    std::cout << "artgen: " << written << " of " << list.entries.size() << " images written\n";
  }
  return ok ? 0 : 1;
}
