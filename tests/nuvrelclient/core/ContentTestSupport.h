#pragma once

#include "nuvrelclient/core/Banner.h"
#include "nuvrelclient/core/Content.h"
#include "tests/nuvrelclient/core/PartsClientTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

// An empty content model and ban registry for the test, released afterwards without writing the
// favourites.
class ContentScope {
public:
    ContentScope() {
        TContent::GlobalInit();
        TBanner::GlobalInit();
    }
    ~ContentScope() {
        TContent::Clear();
        TContent::GlobalFree();
        TBanner::GlobalFree();
    }
};

// A picture file of one colour.
inline void makePicture(const QString& path, int width, int height, QColor color, const char* format) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(color);
    ASSERT_TRUE(image.save(path, format, 100)) << path.toStdString();
}

// A session on the fixture parts server with an empty content model.
class ContentTest : public PartsServerTest {
protected:
    void SetUp() override {
        PartsServerTest::SetUp();
        content = std::make_unique<ContentScope>();
        QFile::remove(TContent::FavoriteFileName());
        QFile::remove(TContent::FavoriteFileName() + ".bad");
    }
    void TearDown() override {
        content.reset();
        PartsServerTest::TearDown();
    }
    // The calls of that dispatch id the server received.
    QList<QVariantList> callsOf(qint32 dispId) const {
        QList<QVariantList> out;
        for (const partsfixture::RecordedCall& c : server.calls())
            if (c.dispId == dispId)
                out.append(c.args);
        return out;
    }
    int requestsOf(const QString& topicName) const {
        int n = 0;
        for (const partsfixture::RecordedRequest& r : server.requests())
            n += r.topic == topicName;
        return n;
    }

    std::unique_ptr<ContentScope> content;
};
