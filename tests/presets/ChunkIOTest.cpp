// [ChunkIO] tagged records, byte for byte.
#include <gtest/gtest.h>

#include "CCPFileIO.h"
#include "ChunkIO.h"
#include "PresetStoreConfig.h"
#include "StoreFixture.h"

namespace {

using storetest::readBytes;
using storetest::writeBytes;

class ChunkIOTest : public storetest::StoreFixture {
protected:
    // Both tests use this stream. attach binds the record object to whatever file the stream has
    // open at that moment.
    std::unique_ptr<trelmon::CCPFileIO> io_ = trelmon::createFileIO(trelmon::PresetStoreConfig::processWide());
    trelmon::ChunkIO chunk_;
};

TEST_F(ChunkIOTest, WritesTagBigEndianLengthAndPayload) {
    ASSERT_EQ(io_->openInInstallDir("records", "wb"), 0);
    ASSERT_EQ(chunk_.attach(io_.get()), 0);
    chunk_.setTag("NBPA");
    // The count is written as decimal text of at least two digits, so 7 becomes the payload "07".
    chunk_.setCountPayload(7);
    EXPECT_EQ(chunk_.writeRecord(), 0);
    // Only the first four characters of the tag reach the file, as the expected bytes below show.
    chunk_.setTag("BANK ");
    const std::string payload(300, 'a');
    EXPECT_EQ(chunk_.setPayload(payload), 0);
    EXPECT_EQ(chunk_.writeRecord(), 0);
    // 513 bytes is one over the limit. The call fails with -6 and keeps the earlier payload.
    EXPECT_EQ(chunk_.setPayload(std::string(513, 'b')), -6);
    EXPECT_EQ(chunk_.length(), 300);  // the previous payload stays
    chunk_.setTag("NBSB");
    chunk_.setPayload("", 0);
    EXPECT_EQ(chunk_.writeRecord(), -3);  // an empty payload writes nothing at all
    io_->close();
    // Layout of a record: a 4-byte tag, a 2-byte big-endian length, then the payload. 300 is
    // 0x012C, hence the bytes 0x01 0x2C.
    EXPECT_EQ(readBytes(install() / "records"), std::string("NBPA\x00\x02" "07", 8) + "BANK" + "\x01\x2C" + payload);
    EXPECT_EQ(trelmon::formatCount(5), "05");
    EXPECT_EQ(trelmon::formatCount(12), "12");
    // formatCount pads to two digits only; wider numbers keep all their digits.
    EXPECT_EQ(trelmon::formatCount(100), "100");
}

TEST_F(ChunkIOTest, ReadsRecordsAndRefusesWhatDoesNotFit) {
    const std::string big(512, 'z');
    writeBytes(install() / "records", std::string("SBNK\x00\x03Pad", 9) + std::string("PRST\x02\x00", 6) + big +
                                          std::string("NBPR\x02\x01", 6));
    ASSERT_EQ(io_->openInInstallDir("records", "rb"), 0);
    ASSERT_EQ(chunk_.attach(io_.get()), 0);
    // readRecord reads whatever record comes next. The tag passed in only decides tagMatched, so
    // the SBNK record is read with tagMatched false.
    EXPECT_EQ(chunk_.readRecord("PRST"), 0);
    EXPECT_FALSE(chunk_.tagMatched());
    std::string text;
    chunk_.getPayload(text);
    EXPECT_EQ(text, "Pad");
    EXPECT_EQ(chunk_.readRecord("PRST"), 0);  // a full 512-byte payload fits
    EXPECT_TRUE(chunk_.tagMatched());
    chunk_.getPayload(text);
    EXPECT_EQ(text, big);
    // The length bytes 0x02 0x01 make 513, past the limit, so the read fails with -6.
    EXPECT_EQ(chunk_.readRecord("NBPR"), -6);
    io_->close();

    writeBytes(install() / "short", std::string("NBSB\x00\x02", 6));
    ASSERT_EQ(io_->openInInstallDir("short", "rb"), 0);
    chunk_.attach(io_.get());
    // A length of 2 with no payload bytes after it runs out of file and gives -2.
    EXPECT_EQ(chunk_.readRecord("NBSB"), -2);
    io_->close();
    writeBytes(install() / "empty", std::string("NBSB\x00\x00", 6));
    ASSERT_EQ(io_->openInInstallDir("empty", "rb"), 0);
    chunk_.attach(io_.get());
    // A zero length is refused with -2 as well.
    EXPECT_EQ(chunk_.readRecord("NBSB"), -2);
    io_->close();
    // Attaching to the closed stream fails with -8 and attaching to null with -1. After that
    // failed attach, writing gives -1.
    EXPECT_EQ(chunk_.attach(io_.get()), -8);
    EXPECT_EQ(chunk_.attach(nullptr), -1);
    EXPECT_EQ(chunk_.writeRecord(), -1);
}

TEST_F(ChunkIOTest, CountPayloadsAreWholeDecimalNumbers) {
    struct Case {
        std::string payload;
        int result;
        int value;
    };
    // The whole payload must be a decimal number, with an optional sign, that fits in an int.
    // Leading blanks, trailing letters and overflow all give -5 and leave the value untouched.
    const Case cases[] = {{"05", 0, 5},       {"100", 0, 100}, {"-05", 0, -5},   {"+7", 0, 7},
                          {"abc", -5, 0},     {"12x", -5, 0},  {" 5", -5, 0},    {"99999999999", -5, 0}};
    for (const Case& c : cases) {
        chunk_.setPayload(c.payload);
        int value = 0;
        EXPECT_EQ(chunk_.getPayloadInt(value), c.result) << c.payload;
        EXPECT_EQ(value, c.value) << c.payload;
    }
}

}  // namespace
