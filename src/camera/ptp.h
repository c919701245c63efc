#pragma once
// The Picture Transfer Protocol (ISO 15740) as the Sony remote extension speaks it: the
// builder of command containers, the readers of what a camera sends back, and the codes the
// program uses. Every multi-byte field is little-endian; offsets count from the first byte
// of the data handed in (a span may be a slice of a larger buffer). The readers never fail
// loudly: short or malformed input gives none. All of it is pure and safe from any thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace k58 {

using PtpBytes = std::vector<std::uint8_t>;
using PtpView = std::span<const std::uint8_t>;

namespace ptpcode {
// Operations.
inline constexpr std::uint16_t getDeviceInfo = 0x1001;
inline constexpr std::uint16_t openSession = 0x1002;
inline constexpr std::uint16_t closeSession = 0x1003;
inline constexpr std::uint16_t getObjectInfo = 0x1008;
inline constexpr std::uint16_t getObject = 0x1009;
inline constexpr std::uint16_t sonyConnect = 0x9201;       // parameters [phase, 0, 0]
inline constexpr std::uint16_t sonyDeviceInfo = 0x9202;    // one parameter: 300, else 200
inline constexpr std::uint16_t sonyControl = 0x9207;       // parameter: a control; data out: u16 2 or 1
inline constexpr std::uint16_t sonyAllProperties = 0x9209;
// Controls sent with sonyControl.
inline constexpr std::uint32_t sonyHalfPress = 0xD2C1;  // the focus button
inline constexpr std::uint32_t sonyFullPress = 0xD2C2;  // the release button
inline constexpr std::uint16_t sonyPress = 2, sonyRelease = 1;
// Events.
inline constexpr std::uint16_t sonyFrameAdded = 0xC201;
// Object handles.
inline constexpr std::uint32_t sonyNewestFrame = 0xFFFFC001;
inline constexpr std::uint32_t sonyLiveView = 0xFFFFC002;
// Responses: OK is the only success.
inline constexpr std::uint16_t ok = 0x2001;
inline constexpr std::uint16_t generalError = 0x2002;
inline constexpr std::uint16_t operationNotSupported = 0x2005;
inline constexpr std::uint16_t deviceBusy = 0x2019;
// Container types.
inline constexpr std::uint16_t commandBlock = 1, dataBlock = 2, responseBlock = 3, eventBlock = 4;
}  // namespace ptpcode

struct PtpDeviceInfo {
    std::uint32_t vendor = 0;               // the vendor extension id
    std::set<std::uint16_t> operations;     // the operations supported
    friend bool operator==(const PtpDeviceInfo&, const PtpDeviceInfo&) = default;
};

struct PtpEvent {
    std::uint16_t code = 0;
    std::optional<std::uint32_t> param;  // the first parameter, when the container holds one
    friend bool operator==(const PtpEvent&, const PtpEvent&) = default;
};

struct PtpObjectInfo {
    std::string name;        // the file name, UTF-8
    std::uint32_t size = 0;  // the object's compressed size in bytes
    friend bool operator==(const PtpObjectInfo&, const PtpObjectInfo&) = default;
};

struct PtpString {
    std::string text;      // UTF-8
    std::size_t end = 0;   // the offset just past the string
    friend bool operator==(const PtpString&, const PtpString&) = default;
};

struct PTP {
    // The command container: length 12 + 4·n, type 1, the operation, transaction id 0 (the
    // transport numbers transactions), then the parameters. At most five parameters.
    static PtpBytes command(std::uint16_t op, const std::vector<std::uint32_t>& params);

    // The u32 at `at`; none when `at` is negative or fewer than four bytes are there.
    static std::optional<std::uint32_t> u32(PtpView data, std::int64_t at);
    // The PTP string at `at` (a count of UTF-16 units including the terminating zero, then
    // the units): every zero unit dropped wherever it stands, ill-formed sequences read as
    // U+FFFD. None when `at` lies outside the data or the units run past its end.
    static std::optional<PtpString> string(PtpView data, std::int64_t at);
    // The vendor id and the operation list of a DeviceInfo dataset. None when a field before
    // the list is missing or more than 999 operations are announced; codes announced past
    // the end of the data are left out.
    static std::optional<PtpDeviceInfo> deviceInfo(PtpView data);
    // The response code of a response container; none under 8 bytes.
    static std::optional<std::uint16_t> responseCode(PtpView data);
    // An event container's code and first parameter (present from 16 bytes); none under 8.
    static std::optional<PtpEvent> event(PtpView data);
    // An ObjectInfo dataset's size (offset 8) and file name (offset 52); none when either is
    // missing or the name is empty.
    static std::optional<PtpObjectInfo> objectInfo(PtpView data);

    // ---- Writing what a camera sends (the transport and the simulated camera) ----

    // A PTP string of `text` (UTF-8) with its terminating zero; the empty text is one zero
    // byte. Texts over 254 UTF-16 units are cut there.
    static PtpBytes stringBytes(std::string_view text);
    // A DeviceInfo dataset: standard version 100, the vendor id and description, then the
    // operations; the other lists empty.
    static PtpBytes deviceInfoBytes(std::uint32_t vendor, std::string_view description,
                                    const std::vector<std::uint16_t>& operations, std::string_view model = {});
    // An ObjectInfo dataset of a file of `size` bytes called `name`.
    static PtpBytes objectInfoBytes(std::string_view name, std::uint32_t size);
    // A response container of `code` with `transaction`.
    static PtpBytes response(std::uint16_t code, std::uint32_t transaction = 0,
                             const std::vector<std::uint32_t>& params = {});
    // An event container of `code` with its parameters.
    static PtpBytes eventContainer(std::uint16_t code, const std::vector<std::uint32_t>& params = {});
    // A data container carrying `payload` for `op` in `transaction`.
    static PtpBytes dataContainer(std::uint16_t op, std::uint32_t transaction, PtpView payload);

    // The fields of a command container as the camera reads them; none when it is not one
    // (too short, a length that disagrees, not type 1).
    struct Command {
        std::uint16_t op = 0;
        std::uint32_t transaction = 0;
        std::vector<std::uint32_t> params;
    };
    static std::optional<Command> readCommand(PtpView data);

    // "0x2001": a code as the status lines write it.
    static std::string hex(std::uint16_t code);
};

}  // namespace k58
