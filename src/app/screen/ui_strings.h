// Every text the window draws itself, in one place, so the font atlas holds a
// glyph for each of their characters.
#pragma once

#include <array>
#include <string_view>

namespace velkor {

// The log's text until the first action reports.
inline constexpr std::string_view outputPlaceholder = "操作信息将在这里显示...";

namespace text {

// Main screen.
inline constexpr std::string_view countCaption = "生成数量：";
inline constexpr std::string_view countHint = "请输入要生成的地址数量，例如 100";
inline constexpr std::string_view keyCheckHeading = "--- 测试地址与私钥 ---";
inline constexpr std::string_view keyCaption = "私钥：";
inline constexpr std::string_view keyHint = "粘贴私钥（hex 或 base58）";
inline constexpr std::string_view addressCaption = "地址（可选，用于核对）：";
inline constexpr std::string_view addressHint = "粘贴地址以核对是否一致";
inline constexpr std::string_view testButton = "测试 / 验证";
inline constexpr std::string_view outputCaption = "信息：";

// Batch-send panel.
inline constexpr std::string_view sendHeading = "--- 批量发送原生币 ---";
inline constexpr std::string_view endpointCaption = "RPC：";
// The endpoint editor's hint: this prefix, then the chain's built-in endpoint.
inline constexpr std::string_view builtInEndpointHint = "已内置 ";
inline constexpr std::string_view sendKeyHint = "发送私钥";
inline constexpr std::string_view sendFileHint = "请选择接收地址 txt 文件";
inline constexpr std::string_view selectFileButton = "选择TXT";
inline constexpr std::string_view amountHint = "每个地址发送数量";
inline constexpr std::string_view suiObjectHint = "SUI Gas/Coin 对象ID";
inline constexpr std::string_view sendButton = "发送";
inline constexpr std::string_view sendingButton = "发送中...";
inline constexpr std::string_view stopButton = "停止发送";

// The characters of the messages the actions write into the output log.
inline constexpr std::string_view messageCharacters =
    "•、。一上不与个中为于交付以件任估位余作例信候停充先入六内再写出分到制前功务动包十单原发取口只可号"
    "名后否含启命和回围在地址填大失如始字存完实对将小少已币应开式当录径必总息成或户所手打批拟择持按接提撤"
    "操支收效数整文新无时易是显暂最有未本束构析核格检模次止正每没法活派测激点生用的目真确示私稍空窗签粘终"
    "结继续置能自至致节范获行要解计认证试误请读象负败账贴费超足路转输过运返这进连送选造部里量钥链销错阻需"
    "何台待等钱"  // the background tasks' lines
    "定义受指向机"  // the endpoint rule's refusal
    "须预额验默（），：";

// Texts drawn with the button font.
inline constexpr std::array<std::string_view, 5> buttonCaptions = {
    testButton, selectFileButton, sendButton, sendingButton, stopButton};

// Hints drawn with the masked-editor font.
inline constexpr std::array<std::string_view, 2> maskedHints = {keyHint, sendKeyHint};

// Everything drawn with the body font.
inline constexpr std::array<std::string_view, 17> bodyTexts = {
    countCaption,  countHint,   keyCheckHeading, keyCaption,          keyHint,     addressCaption,
    addressHint,   outputCaption, sendHeading,   endpointCaption,     builtInEndpointHint, sendKeyHint,
    sendFileHint,  amountHint,  suiObjectHint,   messageCharacters,   outputPlaceholder};

}  // namespace text
}  // namespace velkor
