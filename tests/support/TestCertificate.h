// A certificate authority made for one test run and a server certificate it
// signed for the names a test serves, so that a local HTTPS server passes the
// client's full verification once the authority is trusted. Link
// OpenSSL::Crypto to use it.
#pragma once

#include <QByteArray>
#include <QSslCertificate>
#include <QSslKey>
#include <QStringList>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace quelt::test {

// Builds a two-certificate chain in memory with OpenSSL and hands it over as Qt objects. forHosts
// generates a P-256 key for each certificate, signs the authority with its own key and the server
// certificate with that same authority key, then carries the results across as PEM text. Names and
// extensions have to be set before X509_sign, because the signature covers them. The authority's
// key is freed on return, so nothing more can be signed under that authority.
struct TestCertificate {
    QSslCertificate authority;
    QSslCertificate server;
    QSslKey serverKey;

    static TestCertificate forHosts(const QStringList& hosts) {
        using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
        using Cert = std::unique_ptr<X509, decltype(&X509_free)>;
        const Key caKey(EVP_EC_gen("P-256"), &EVP_PKEY_free);
        const Key leafKey(EVP_EC_gen("P-256"), &EVP_PKEY_free);
        const Cert ca(make(caKey.get(), "Vesk test authority", 1), &X509_free);
        // make fills in only the subject; taking that as the issuer too is what makes this a
        // self-signed root.
        X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
        extend(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
        extend(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
        X509_sign(ca.get(), caKey.get(), EVP_sha256());

        const Cert leaf(make(leafKey.get(), "Vesk test server", 2), &X509_free);
        X509_set_issuer_name(leaf.get(), X509_get_subject_name(ca.get()));
        // Hosts "a.test" and "b.test" become "DNS:a.test,DNS:b.test", the list syntax the
        // extension parser reads. With no hosts the extension is left out altogether.
        QByteArray names;
        for (const QString& host : hosts)
            names += (names.isEmpty() ? "DNS:" : ",DNS:") + host.toLatin1();
        extend(ca.get(), leaf.get(), NID_basic_constraints, "CA:FALSE");
        extend(ca.get(), leaf.get(), NID_ext_key_usage, "serverAuth");
        if (!names.isEmpty()) extend(ca.get(), leaf.get(), NID_subject_alt_name, names);
        X509_sign(leaf.get(), caKey.get(), EVP_sha256());

        return TestCertificate{QSslCertificate(pem(ca.get())), QSslCertificate(pem(leaf.get())),
                               QSslKey(privatePem(leafKey.get()), QSsl::Ec)};
    }

private:
    static X509* make(EVP_PKEY* key, const char* commonName, long serial) {
        X509* cert = X509_new();
        // The version field counts from zero: 2 means X.509 v3, the one that allows extensions.
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
        // Valid from an hour ago until a day from now, both in seconds relative to the current
        // time.
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
        X509_set_pubkey(cert, key);
        X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
        return cert;
    }
    static void extend(X509* issuer, X509* cert, int nid, const QByteArray& value) {
        X509V3_CTX context;
        X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.constData());
        // A value OpenSSL cannot parse gives null, and the certificate then simply goes without
        // that extension.
        if (!extension) return;
        X509_add_ext(cert, extension, -1);
        X509_EXTENSION_free(extension);
    }
    static QByteArray pem(X509* cert) {
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(bio, cert);
        return drain(bio);
    }
    static QByteArray privatePem(EVP_PKEY* key) {
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
        return drain(bio);
    }
    static QByteArray drain(BIO* bio) {
        char* data = nullptr;
        // data points into the BIO's own buffer, so the bytes are copied out before the BIO is
        // freed.
        const long size = BIO_get_mem_data(bio, &data);
        QByteArray bytes(data, int(size));
        BIO_free(bio);
        return bytes;
    }
};

}  // namespace quelt::test
