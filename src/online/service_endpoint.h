// Where the vendor's web service lives. The program always uses the build
// setting GLYPHORA_VENDOR_HOST; tests point the requests at a loopback server
// with their own certificate authority by passing another endpoint.
#pragma once

#include <QString>

struct ServiceEndpoint {
  QString host = QStringLiteral(GLYPHORA_VENDOR_HOST);  // "name" or "name:port", no scheme
  QString caFile;                                       // extra trust anchors for HTTPS; empty = the system's store

  QString HttpsAddress(const QString& path) const { return QStringLiteral("https://") + host + path; }
  QString HttpAddress(const QString& path) const { return QStringLiteral("http://") + host + path; }
};

// The vendor's service as built.
inline ServiceEndpoint VendorServiceEndpoint() { return ServiceEndpoint{}; }

// The vendor's home page, opened when no usable download address is known.
inline QString VendorHomePage() { return QStringLiteral("https://") + QStringLiteral(GLYPHORA_VENDOR_HOST); }

inline const char* const kCheckServicePath = "/php/check2.php";
inline const char* const kFeedbackServicePath = "/php/feedback.php";
