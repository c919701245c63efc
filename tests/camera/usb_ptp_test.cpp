/*
 * Feeds byte streams to the reader of incoming USB PTP containers and checks what it collects as
 * data, response and problem. A transaction is complete once its response container has arrived
 * whole; data containers before it are joined into one payload. The last test covers the outgoing
 * side, where the transaction number is stamped into a finished command.
 */
#include "camera/usb_ptp_camera.h"

#include <gtest/gtest.h>

namespace k58 {
namespace usb_ptp_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(UsbPtpStream, DataThenResponseInAnyPiecesTheUsbGivesThem) {
    const Bytes payload{1, 2, 3, 4, 5, 6, 7, 8, 9};
    Bytes stream = PTP::dataContainer(0x1009, 7, payload);
    const Bytes response = PTP::response(0x2001, 7);
    stream.insert(stream.end(), response.begin(), response.end());
    // The data container is a 12-byte header and 9 bytes of payload. Pieces of 5 split the header;
    // pieces of 12 deliver it alone, then the whole payload together with the first 3 bytes of the
    // response.
    for (std::size_t piece : {std::size_t(1), std::size_t(5), std::size_t(12), stream.size()}) {
        UsbPtpIncoming in;
        bool complete = false;
        for (std::size_t at = 0; at < stream.size(); at += piece)
            complete = in.feed(PtpView(stream).subspan(at, std::min(piece, stream.size() - at)));
        EXPECT_TRUE(complete) << piece;
        EXPECT_EQ(in.data(), payload) << piece;
        EXPECT_EQ(in.response(), response) << piece;
        EXPECT_EQ(PTP::responseCode(in.response()), std::optional<std::uint16_t>(0x2001));
    }
}

TEST(UsbPtpStream, AResponseAloneAndStreamsThatAreNotPtp) {
    UsbPtpIncoming alone;
    EXPECT_TRUE(alone.feed(PTP::response(0x2019, 3)));
    EXPECT_TRUE(alone.data().empty());
    UsbPtpIncoming two;  // two data containers make one data phase
    Bytes stream = PTP::dataContainer(0x1009, 1, Bytes{1, 2});
    const Bytes more = PTP::dataContainer(0x1009, 1, Bytes{3});
    const Bytes end = PTP::response(0x2001, 1);
    stream.insert(stream.end(), more.begin(), more.end());
    stream.insert(stream.end(), end.begin(), end.end());
    EXPECT_TRUE(two.feed(stream));
    EXPECT_EQ(two.data(), (Bytes{1, 2, 3}));
    UsbPtpIncoming shortHeader;
    // The length field says 4, less than the 12-byte header it belongs to.
    EXPECT_FALSE(shortHeader.feed(Bytes{4, 0, 0, 0, 2, 0, 9, 16, 0, 0, 0, 0}));
    EXPECT_FALSE(shortHeader.problem().empty());
    UsbPtpIncoming event;  // an event has no place on the bulk pipe
    EXPECT_FALSE(event.feed(PTP::eventContainer(0xC201, {0xFFFFC001})));
    EXPECT_FALSE(event.problem().empty());
}

TEST(UsbPtpStream, TheTransportNumbersTransactionsAndNothingElse) {
    const Bytes command = PTP::command(0x9201, {1, 0, 0});
    const Bytes stamped = withTransaction(command, 0x01020304);
    // The number sits at bytes 8 to 11, lowest byte first, so 0x01020304 becomes 4, 3, 2, 1.
    EXPECT_EQ(Bytes(stamped.begin() + 8, stamped.begin() + 12), (Bytes{4, 3, 2, 1}));
    Bytes rest = stamped;
    std::fill(rest.begin() + 8, rest.begin() + 12, 0);
    EXPECT_EQ(rest, command);
    EXPECT_EQ(UsbPtpCamera::port(1, 5), "usb:001,005");
}

}  // namespace
}  // namespace usb_ptp_test
}  // namespace k58
