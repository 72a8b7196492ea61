// corvane-certbench: the time to make a CA (key, self-signed certificate, PKCS#12 file) and a
// server certificate signed by it (key, certificate with SANs, three PEM files) per key size,
// against OpenSSL's command-line tool doing the same work in the same run:
//   CA:     openssl req -x509 -newkey rsa:N ... && openssl pkcs12 -export ...
//   server: openssl req -newkey rsa:N ... && openssl x509 -req -CA ... -extfile ...
// RSA key generation dominates and its time varies with the primes found, so each figure is the
// median of RUNS runs (argument 1, default 5). The baseline includes the tool's process starts
// (two per certificate), a few milliseconds that our in-process engine does not pay.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "certificates/CertificateEngine.h"

namespace fs = std::filesystem;
using namespace corvane::certificates;

namespace {

double Milliseconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void Shell(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const fs::path folder =
      fs::temp_directory_path() / ("corvane-certbench-" + std::to_string(std::random_device()()));
  fs::create_directories(folder);
  const std::string dir = "'" + folder.string() + "'";
  { std::ofstream(folder / "pw") << "bench password\n"; }
  {
    std::ofstream(folder / "san.cnf")
        << "basicConstraints=critical,CA:FALSE\n"
           "keyUsage=critical,digitalSignature,keyEncipherment\n"
           "extendedKeyUsage=serverAuth\nsubjectKeyIdentifier=hash\n"
           "authorityKeyIdentifier=keyid,issuer\n"
           "subjectAltName=DNS:www.bench.test,DNS:*.bench.test,IP:127.0.0.1\n";
  }

  std::printf("certificate creation, median of %d runs (ms); ratio = corvane / openssl tool\n",
              runs);
  std::printf("%-6s %10s %10s %7s   %10s %10s %7s\n", "bits", "CA ours", "CA tool", "ratio",
              "srv ours", "srv tool", "ratio");
  for (int bits : kKeyBits) {
    std::vector<double> caOurs, caTool, serverOurs, serverTool;
    for (int run = 0; run < runs; ++run) {
      const fs::path out = folder / ("run" + std::to_string(bits) + "-" + std::to_string(run));
      AuthorityRequest ca;
      ca.commonName = "Bench CA";
      ca.keyBits = bits;
      ca.password = "bench password";
      ca.cipher = KeyCipher::Aes256;
      fs::path pfx;
      caOurs.push_back(Milliseconds([&] { pfx = CreateAuthority(ca, out); }));
      const Authority authority = Authority::LoadPkcs12(pfx, ca.password);
      ServerRequest server;
      server.commonName = "www.bench.test";
      server.keyBits = bits;
      server.subjectAltNames = {"*.bench.test", "127.0.0.1"};
      serverOurs.push_back(Milliseconds([&] { CreateServerCertificate(server, authority, out); }));

      const std::string o = "'" + out.string() + "'";
      caTool.push_back(Milliseconds([&] {
        Shell("openssl req -x509 -newkey rsa:" + std::to_string(bits) +
              " -sha256 -days 366 -nodes -subj '/CN=Bench CA'"
              " -addext basicConstraints=critical,CA:TRUE -addext "
              "keyUsage=critical,keyCertSign,cRLSign -keyout " +
              o + "/ca.key -out " + o + "/ca.pem");
        Shell("openssl pkcs12 -export -inkey " + o + "/ca.key -in " + o + "/ca.pem -out " + o +
              "/ca.pfx -passout file:" + dir + "/pw");
      }));
      serverTool.push_back(Milliseconds([&] {
        Shell("openssl req -newkey rsa:" + std::to_string(bits) +
              " -nodes -subj /CN=www.bench.test -keyout " + o + "/srv.key -out " + o + "/srv.csr");
        Shell("openssl x509 -req -in " + o + "/srv.csr -CA " + o + "/ca.pem -CAkey " + o +
              "/ca.key -CAcreateserial -sha256 -days 366 -extfile " + dir + "/san.cnf -out " + o +
              "/srv.pem");
      }));
      fs::remove_all(out);
    }
    const double co = Median(caOurs), ct = Median(caTool), so = Median(serverOurs),
                 st = Median(serverTool);
    std::printf("%-6d %10.1f %10.1f %7.2f   %10.1f %10.1f %7.2f\n", bits, co, ct, co / ct, so, st,
                so / st);
    std::fflush(stdout);
  }
  fs::remove_all(folder);
  return 0;
}
