// The rating command: learns the application's numeric store identifier once
// per launch from the store's lookup service and opens the application's
// store page with it. Shows nothing and asks nothing; when the lookup fails
// the command does nothing.
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <atomic>
#include <memory>
#include <optional>

namespace pictavel {

class StoreRatingLink : public QObject {
  Q_OBJECT

 public:
  // Where the lookup and the store link go; both are settings of the
  // application. An empty lookup host means no lookup is made.
  struct Endpoints {
    QString lookupHost;  // "host" or "host:port", asked over plain HTTP
    QString linkScheme;  // scheme of the store link
    QString linkHost;    // host of the store link
  };

  // Starts the lookup on a thread of its own once the event loop runs
  // (the application has finished launching).
  StoreRatingLink(const QString& applicationBundleID, const Endpoints& endpoints, QObject* parent = nullptr);

  quint64 appStoreID() const;
  void setAppStoreID(quint64 identifier);
  QString appStoreCountry() const { return appStoreCountry_; }
  void setAppStoreCountry(const QString& country) { appStoreCountry_ = country; }
  QString applicationBundleID() const { return applicationBundleID_; }
  void setApplicationBundleID(const QString& bundleID) { applicationBundleID_ = bundleID; }
  // The override link when set, else a link built from appStoreID.
  QUrl ratingsURL() const;
  void setRatingsURL(const QUrl& url) { ratingsURL_ = url; }

  // The request the lookup sends, as a URL text ("http://host//lookup?...").
  QString LookupRequestText() const;

  void applicationLaunched();
  // The lookup itself; blocking (applicationLaunched runs it on a thread).
  void checkForConnectivityInBackground();
  void RateApplicationAction();

  // The first member named `key` anywhere in `json`, as text; a text search,
  // not a parser: the value runs up to the next comma. The lookup itself
  // reads its answer as JSON (StoreIdentifierInAnswer).
  static std::optional<QString> valueForKeyInJSON(const QString& key, const QString& json);
  // The store identifier the lookup's answer gives for `bundleID`: the
  // first object, at any depth, whose "bundleId" is it; 0 when there is
  // none or its "trackId" is no positive whole number.
  static quint64 StoreIdentifierInAnswer(const QByteArray& answer, const QString& bundleID);

 private:
  // What the lookup thread shares with the command: only the identifier.
  struct Shared {
    std::atomic<quint64> appStoreID{0};
  };

  static void RunLookup(const std::shared_ptr<Shared>& shared, const QString& host, const QString& pathAndQuery,
                        const QString& bundleID);
  QString LookupPathAndQuery() const;

  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  QString appStoreCountry_;
  QString applicationBundleID_;
  QUrl ratingsURL_;
  Endpoints endpoints_;
};

}  // namespace pictavel
