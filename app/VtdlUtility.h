// Static helpers of the application shell: product constants, the help
// pages of the product's web site and the cipher text of the protocol
// information.
#pragma once

#include <QObject>
#include <QString>

namespace vtdl {

class VtdlUtility : public QObject {
    Q_OBJECT

public:
    static QString product_name();
    static QString version();
    // The date this program was compiled, as the compiler writes it
    // ("Aug  5 2026").
    static QString build_date();

    // The product's web site, a build setting (VTDL_SITE_URL), without a
    // trailing "/".
    static QString site_url();
    static QString documentation_page_url();
    static QString support_page_url();

    // The cipher name's "/"-separated parts without the padding part, with
    // "aes" taken out of the MAC part: "aes128-ctr/vmac-aes/padding" gives
    // "aes128-ctr/vmac-".
    static QString cipher_description(const QString& cipher_name);
};

}  // namespace vtdl
