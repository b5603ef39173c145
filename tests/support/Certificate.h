// A self-signed certificate for a TLS peer of a test.
#pragma once

#include "support/Child.h"

#include <cstdlib>

namespace test
{

class Certificate
{
public:
    // `names` is a subjectAltName, such as "DNS:localhost,IP:127.0.0.1".
    explicit Certificate(const std::string& names = "DNS:localhost")
    {
        RunProgram({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days",
                    "2", "-subj", "/CN=test peer", "-addext", "subjectAltName=" + names, "-keyout", KeyPath(), "-out", Path()});
    }

    std::string Path() const { return m_folder.Path("certificate.pem"); }
    std::string KeyPath() const { return m_folder.Path("key.pem"); }

    // From now on OpenSSL, in this process, takes it for an authority of the system.
    void Trust() const { setenv("SSL_CERT_FILE", Path().c_str(), 1); }

private:
    TempDir m_folder;
};

} // namespace test
