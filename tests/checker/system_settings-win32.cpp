// Puts the Windows settings that the checker takes from the system in place for the end-to-end
// suites, through the system's own interfaces, in the Wine prefix the suite runs in:
//   system_settings trust PEM           the certificate joins the current user's trusted roots
//   system_settings distrust PEM        it leaves them again (nothing happens when it is absent)
//   system_settings is-trusted PEM      "trusted" or "not trusted": the roots as programs see them
//   system_settings proxy PROXY BYPASS  the user's connection settings name a proxy and a bypass
//                                       list, without automatic detection or script
//   system_settings direct              the user's connection settings: straight to the server
#include <windows.h>
// After windows.h, whose types it uses.
#include <wincrypt.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

struct StoreCloser {
    void operator()(void* store) const noexcept { CertCloseStore(store, 0); }
};
using Store = std::unique_ptr<void, StoreCloser>;

struct CertificateFreer {
    void operator()(const CERT_CONTEXT* certificate) const noexcept {
        CertFreeCertificateContext(certificate);
    }
};
using Certificate = std::unique_ptr<const CERT_CONTEXT, CertificateFreer>;

struct KeyCloser {
    void operator()(HKEY key) const noexcept { RegCloseKey(key); }
};
using Key = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

int fail(const char* what) {
    std::fprintf(stderr, "system_settings: %s failed, error %lu\n", what, GetLastError());
    return 1;
}

std::vector<BYTE> read_pem_certificate(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    DWORD size = 0;
    if (!CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                              nullptr, &size, nullptr, nullptr)) {
        return {};
    }
    std::vector<BYTE> der(size);
    if (!CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                              der.data(), &size, nullptr, nullptr)) {
        return {};
    }
    der.resize(size);
    return der;
}

Store open_user_roots() {
    return Store(CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0,
                               CERT_SYSTEM_STORE_CURRENT_USER, L"Root"));
}

// The certificate with these bytes as it lies in store, or null. Compared byte for byte: the
// store's own search for an existing certificate does not find it in every store kind.
Certificate find_in(void* store, const std::vector<BYTE>& der) {
    const CERT_CONTEXT* current = nullptr;
    while ((current = CertEnumCertificatesInStore(store, current)) != nullptr) {
        if (current->cbCertEncoded == der.size() &&
            std::equal(der.begin(), der.end(), current->pbCertEncoded)) {
            return Certificate(current);
        }
    }
    return nullptr;
}

int change_trust(const std::string& command, const std::string& path) {
    const std::vector<BYTE> der = read_pem_certificate(path);
    if (der.empty()) {
        return fail("reading the certificate");
    }
    const Store store = open_user_roots();
    if (!store) {
        return fail("CertOpenStore");
    }
    if (command == "trust") {
        if (!CertAddEncodedCertificateToStore(store.get(), X509_ASN_ENCODING, der.data(),
                                              static_cast<DWORD>(der.size()),
                                              CERT_STORE_ADD_REPLACE_EXISTING, nullptr)) {
            return fail("CertAddEncodedCertificateToStore");
        }
        return 0;
    }
    if (command == "distrust") {
        while (Certificate found = find_in(store.get(), der)) {
            // Deleting frees the context, also on failure.
            if (!CertDeleteCertificateFromStore(found.release())) {
                return fail("CertDeleteCertificateFromStore");
            }
        }
        return 0;
    }
    // The view libcurl takes: the current user's roots together with the machine's.
    const Store roots(CertOpenSystemStoreW(0, L"ROOT"));
    if (!roots) {
        return fail("CertOpenSystemStoreW");
    }
    std::puts(find_in(roots.get(), der) ? "trusted" : "not trusted");
    return 0;
}

// Little-endian, as Windows keeps it.
void append_word(std::vector<BYTE>& out, std::uint32_t word) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<BYTE>(word >> shift));
    }
}

void append_counted(std::vector<BYTE>& out, const std::string& text) {
    append_word(out, static_cast<std::uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// The binary value in which Windows keeps the user's connection settings: version, change
// counter, flags (1 direct, 2 proxy, 4 script, 8 automatic detection), then the proxy list, the
// bypass list and the script's address, each as a length and its bytes, then reserved zeros.
int write_connection_settings(const std::string& proxy, const std::string& bypass) {
    const std::uint32_t flags = proxy.empty() ? 1u : 3u;
    std::vector<BYTE> value;
    append_word(value, 0x46);
    append_word(value, 1);
    append_word(value, flags);
    append_counted(value, proxy);
    append_counted(value, bypass);
    append_counted(value, "");
    value.insert(value.end(), 32, 0);
    HKEY raw = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER,
                        L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet "
                        L"Settings\\Connections",
                        0, nullptr, 0, KEY_SET_VALUE, nullptr, &raw, nullptr) != ERROR_SUCCESS) {
        return fail("RegCreateKeyExW");
    }
    const Key key(raw);
    if (RegSetValueExW(key.get(), L"DefaultConnectionSettings", 0, REG_BINARY, value.data(),
                       static_cast<DWORD>(value.size())) != ERROR_SUCCESS) {
        return fail("RegSetValueExW");
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const std::string command = arguments.empty() ? "" : arguments[0];
    if ((command == "trust" || command == "distrust" || command == "is-trusted") &&
        arguments.size() == 2) {
        return change_trust(command, arguments[1]);
    }
    if (command == "proxy" && arguments.size() == 3 && !arguments[1].empty()) {
        return write_connection_settings(arguments[1], arguments[2]);
    }
    if (command == "direct" && arguments.size() == 1) {
        return write_connection_settings("", "");
    }
    std::fputs("usage: system_settings trust|distrust|is-trusted PEM | proxy PROXY BYPASS | "
               "direct\n",
               stderr);
    return 2;
}
