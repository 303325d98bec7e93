// The certificate roots the HTTP bridge trusts. Verification is always on: the system's roots,
// and in test builds one extra root on top of them.
#pragma once

#include <string>

namespace kir::http {

// The system's root bundle followed by the certificate(s) in `extra_ca_file`, as one PEM text,
// for CURLOPT_CAINFO_BLOB. Empty when `extra_ca_file` is empty (the system's roots then apply
// alone). An unreadable extra file is reported on standard error and left out.
std::string trusted_roots(const std::string& extra_ca_file);

}  // namespace kir::http
