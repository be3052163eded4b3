// Trusts a test CA inside the Wine prefix only, for the HTTPS tests: adds the
// DER certificate to the machine's root store, or removes it again. The host's
// certificates are never touched.
// usage: confiar_ca adicionar|remover CERTIFICADO.der
#include <windows.h>
#include <shellapi.h>
#include <wincrypt.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main()
{
    int n = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &n);
    if (argv == nullptr || n != 3)
        return 2;
    const std::wstring acao = argv[1];
    std::ifstream arquivo(argv[2], std::ios::binary);
    const std::vector<char> der((std::istreambuf_iterator<char>(arquivo)), std::istreambuf_iterator<char>());
    if (der.empty()) {
        std::fprintf(stderr, "certificado ausente\n");
        return 2;
    }
    HCERTSTORE raiz = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
    if (raiz == nullptr) {
        std::fprintf(stderr, "CertOpenStore: %lu\n", GetLastError());
        return 1;
    }
    bool ok = false;
    if (acao == L"adicionar") {
        ok = CertAddEncodedCertificateToStore(raiz, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
            static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    } else if (acao == L"remover") {
        PCCERT_CONTEXT certificado = CertCreateCertificateContext(X509_ASN_ENCODING,
            reinterpret_cast<const BYTE*>(der.data()), static_cast<DWORD>(der.size()));
        PCCERT_CONTEXT achado = certificado == nullptr ? nullptr
            : CertFindCertificateInStore(raiz, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, certificado, nullptr);
        // Deleting frees the context found; a certificate that is not there is removed already.
        ok = achado == nullptr || CertDeleteCertificateFromStore(achado);
        if (certificado != nullptr)
            CertFreeCertificateContext(certificado);
    }
    if (!ok)
        std::fprintf(stderr, "falhou: %lu\n", GetLastError());
    CertCloseStore(raiz, 0);
    LocalFree(argv);
    return ok ? 0 : 1;
}
