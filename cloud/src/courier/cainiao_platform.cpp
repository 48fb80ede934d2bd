/*
 * Talks to the courier platform's gateway. Each public method maps a catalogue courier code to the
 * platform's own code, builds a JSON content and hands it to call, which signs it with digest and
 * sends it through post. post limits concurrent requests with the shared atomic inFlight_ and
 * turns any transport failure into a refusal. answerOf turns a non-object or unsuccessful answer
 * into a refusal as well. The FormPost given at construction does the transfer, and curlFormPost
 * supplies the libcurl one. Answers are read through textOf and listOf, so a missing or mistyped
 * field reads as empty rather than throwing.
 */
#include "courier/cainiao_platform.h"

#include <curl/curl.h>
#include <openssl/evp.h>

#include <array>
#include <iostream>
#include <mutex>
#include <stdexcept>

#include "core/crypto.h"
#include "core/errors.h"

namespace pelor::courier {
namespace {

// Cap on an answer body. collect stops the transfer once appending would pass it, and
// curl_easy_perform then fails with a write error.
constexpr std::size_t kMaxAnswerBytes = 1024 * 1024;
// Lifetime of a token when the exchange answer gives no expiresIn; exchange also rejects any
// lifetime above ten of these.
constexpr int64_t kYearSeconds = 365LL * 24 * 3600;
// The message of each refusal caused by an unreachable platform or an answer that is not a JSON
// object.
constexpr const char* kUnreachable = "快递平台连接失败，请稍后重试";

// Catalogue code → the platform's courier code.
constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kCodes = {{
    {"jd", "JD"},
    {"jingdongkuaiyun", "JDKY"},
    {"shunfeng", "SF"},
    {"shunfengkuaiyun", "SFKY"},
    {"shunfenglengyun", "SFLY"},
    {"shentong", "STO"},
    {"yuantong", "YTO"},
    {"yunda", "YUNDA"},
    {"yundakuaiyun", "YDKY"},
    {"ems", "EMS"},
    {"youzhengdsbk", "EYB"},
    {"youzhengguonei", "POSTB"},
    {"jtexpress", "JTSD"},
    {"zhongtong", "ZTO"},
    {"debangkuaidi", "DBKD"},
    {"debangwuliu", "DBL"},
    {"annengwuliu", "ANE"},
    {"baishiwuliu", "BESTQJT"},
    {"yousuwuliu", "UC"},
    {"zhongtongkuaiyun", "ZTOKY"},
}};

// Returns the raw digest bytes, not hex: size is the length EVP_Digest reports (16 for MD5), so
// the string holds binary that digest then base64-encodes.
std::string md5(const std::string& text) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
  unsigned int size = 0;
  if (!EVP_Digest(text.data(), text.size(), out.data(), &size, EVP_md5(), nullptr))
    throw std::runtime_error("md5 failed");
  return std::string(reinterpret_cast<const char*>(out.data()), size);
}

// A text field of an answer; "" when absent or of another type (answers are not trusted).
std::string textOf(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  // The is_string check keeps get<std::string> from throwing when the platform sends a number or
  // object in its place.
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A list field of an answer; empty when absent or of another type.
nlohmann::json listOf(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  // Returns a copy, so a missing or non-array field simply yields a loop that runs zero times.
  return it != object.end() && it->is_array() ? *it : nlohmann::json::array();
}

// A JSON answer of the platform; a refusal carries its own message.
nlohmann::json answerOf(const std::string& body) {
  // With exceptions off, parse returns a discarded value on malformed text, which is not an
  // object, so bad JSON gets the same refusal as an unreachable platform.
  auto answer = nlohmann::json::parse(body, nullptr, false);
  if (!answer.is_object()) throw err::refused(kUnreachable);
  // success may come as a boolean or as the string "true"; anything else, including a missing
  // field, counts as a refusal.
  auto success = answer.value("success", nlohmann::json(false));
  if (success == true || success == "true") return answer;
  auto message = textOf(answer, "errorMsg");
  throw err::refused(message.empty() ? std::string("快递平台拒绝了请求") : "快递平台：" + message);
}

// libcurl write callback appending each chunk to the std::string set as WRITEDATA. Example: with 1
// 048 000 bytes held, a 1 000-byte chunk would reach 1 049 000 > 1 048 576, so it returns 0 and
// ends the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* target) {
  auto& body = *static_cast<std::string*>(target);
  if (body.size() + size * count > kMaxAnswerBytes) return 0;  // ends the transfer
  body.append(data, size * count);
  return size * count;
}

}  // namespace

FormPost curlFormPost() {
  static std::once_flag once;
  // call_once runs curl_global_init a single time per process, before any easy handle is made. The
  // returned lambda keeps no state between requests.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  return [](const std::string& url, const Form& form) {
    // The unique_ptr frees the handle on every exit path, including the throw after a failed
    // transfer.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) throw std::runtime_error("curl_easy_init failed");
    std::string fields, body;
    // Only values are percent-escaped, and keys are appended as given. Every pair but the first is
    // preceded by "&", so a value "a b" is sent as "a%20b".
    for (const auto& [key, value] : form) {
      std::unique_ptr<char, decltype(&curl_free)> escaped(
          curl_easy_escape(curl.get(), value.data(), static_cast<int>(value.size())), curl_free);
      fields += (fields.empty() ? "" : "&") + key + "=" + escaped.get();
    }
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    // Restricts the transfer to HTTPS, so a configured address with another scheme fails instead
    // of sending the signed form.
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "https");
    // Keeps libcurl's timeouts from relying on signals, which matters when several threads run
    // transfers.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT_MS, 5000L);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, 15000L);
    // POSTFIELDS does not copy the string, so fields must outlive curl_easy_perform, as it does
    // within this lambda.
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, fields.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
    // A timeout, a connection failure or the size cap in collect ends up here as runtime_error. An
    // HTTP error status does not; its body is returned and judged by answerOf.
    if (auto code = curl_easy_perform(curl.get()); code != CURLE_OK)
      throw std::runtime_error(curl_easy_strerror(code));
    return body;
  };
}

CainiaoPlatform::CainiaoPlatform(CainiaoConfig config, FormPost post)
    : config_(std::move(config)), post_(std::move(post)) {}

// The signed text is content followed directly by secret, and the 16 raw MD5 bytes are
// base64-encoded.
std::string CainiaoPlatform::digest(const std::string& content, const std::string& secret) {
  return crypto::base64(md5(content + secret));
}

// Linear scan of the 20-entry table; an unknown catalogue code yields "".
std::string CainiaoPlatform::platformCode(const std::string& cpCode) {
  for (const auto& [ours, theirs] : kCodes)
    if (ours == cpCode) return std::string(theirs);
  return {};
}

nlohmann::json CainiaoPlatform::call(const std::string& msgType, const std::string& token,
                                     const nlohmann::json& content) {
  // Refuses before any network traffic when the key, secret or merchant token is missing.
  if (config_.appKey.empty() || config_.appSecret.empty())
    throw err::refused("未配置菜鸟物流平台，请联系管理员");
  if (token.empty()) throw err::refused("请先完成菜鸟商家授权");
  // The same serialised text is both sent and digested, so the signature covers exactly what the
  // gateway receives.
  auto text = content.dump();
  return answerOf(post(msgType, config_.gatewayUrl,
                       {{"msg_type", msgType},
                        {"logistic_provider_id", token},
                        {"logistics_interface", text},
                        {"data_digest", digest(text, config_.appSecret)}}));
}

std::string CainiaoPlatform::post(const std::string& what, const std::string& url,
                                  const Form& form) {
  // Increments first and then checks, so concurrent callers can never together pass kMaxInFlight.
  // Example: with 4 in flight, a fifth sees 5 > 4, drops back to 4 and is refused as busy.
  if (++inFlight_ > kMaxInFlight) {
    --inFlight_;
    throw err::refused("快递平台繁忙，请稍后重试");
  }
  // Each path out of the try decrements exactly once, so a failing platform does not keep a slot.
  try {
    auto body = post_(url, form);
    --inFlight_;
    return body;
  } catch (const std::exception& e) {
    --inFlight_;
    // The underlying error is logged with the call's name, while the caller only sees the generic
    // unreachable message.
    std::cerr << "[courier] " << what << ": " << e.what() << std::endl;
    throw err::refused(kUnreachable);
  }
}

std::vector<Layout> CainiaoPlatform::layouts(const std::string& token, const std::string& cpCode,
                                             const std::string&) {
  auto theirs = platformCode(cpCode);
  if (theirs.empty()) throw err::refused("不支持该快递公司");
  // Fetches every courier's standard templates and keeps the group whose cpCode equals the mapped
  // code. The serverUrl argument is not used here.
  auto answer = call("CLOUDPRINT_STANDARD_TEMPLATES", token, nlohmann::json::object());
  std::vector<Layout> out;
  for (const auto& group : listOf(answer, "data")) {
    if (!group.is_object() || textOf(group, "cpCode") != theirs) continue;
    for (const auto& t : listOf(group, "standardTemplateDOs")) {
      if (!t.is_object() || !t.contains("standardTemplateId")) continue;
      const auto& id = t["standardTemplateId"];
      // A numeric template id is kept as its JSON text, so 101 becomes "101" and Layout ids are
      // strings.
      out.push_back({id.is_string() ? id.get<std::string>() : id.dump(),
                     textOf(t, "standardTemplateName"), textOf(t, "standardTemplateUrl")});
    }
  }
  return out;
}

Waybill CainiaoPlatform::issue(const WaybillAsk& ask) {
  auto theirs = platformCode(ask.cpCode);
  if (theirs.empty()) throw err::refused("不支持该快递公司");
  // One order per request, with objectId and package id fixed at "1". volume is sent as
  // volumeLitres times 1000, so 2 becomes 2000.
  nlohmann::json order = {
      {"objectId", "1"},
      {"orderInfo", {{"orderChannelsType", "OTHERS"}, {"tradeOrderList", {ask.orderNo}}}},
      {"packageInfo",
       {{"id", "1"},
        {"items", {{{"count", 1}, {"name", ask.goodsName}}}},
        {"weight", ask.weightGrams},
        {"volume", ask.volumeLitres * 1000}}},
      {"recipient", partyJson(ask.recipient)},
      {"templateUrl", ask.layout.templateUrl},
      {"userId", 0}};
  nlohmann::json content = {{"cpCode", theirs},
                            {"sender", partyJson(ask.sender)},
                            {"tradeOrderInfoDtos", {order}},
                            {"dmsSorting", false},
                            {"needEncrypt", false}};
  // branchCode is sent only when a channel id was chosen.
  if (!ask.channelId.empty()) content["branchCode"] = ask.channelId;
  auto answer = call("TMS_WAYBILL_GET", ask.token, content);
  // Takes the first entry with a waybill number. printData arrives as a JSON string; if it does
  // not parse to an object, an empty object is used and the waybill is still returned.
  for (const auto& one : listOf(answer, "waybillCloudPrintResponseList")) {
    if (!one.is_object() || textOf(one, "waybillCode").empty()) continue;
    auto printData = nlohmann::json::parse(textOf(one, "printData"), nullptr, false);
    if (!printData.is_object()) printData = nlohmann::json::object();
    // Returns the catalogue courier code, not the platform's, so callers stay in their own codes.
    return {ask.cpCode, textOf(one, "waybillCode"), printData};
  }
  throw err::refused("快递平台未返回面单号");
}

void CainiaoPlatform::cancel(const std::string& token, const std::string& cpCode,
                             const std::string& waybillCode) {
  // answerOf checks the gateway's answer, so a refused discard throws; nothing else in the answer
  // is read.
  call("TMS_WAYBILL_DISCARD", token,
       {{"cpCode", platformCode(cpCode)}, {"waybillCode", waybillCode}});
}

Grant CainiaoPlatform::exchange(const std::string& accessCode, int64_t nowMs) {
  if (config_.appKey.empty() || config_.appSecret.empty())
    throw err::refused("未配置菜鸟物流平台，请联系管理员");
  // Posts to the token address rather than the gateway and signs only the access code, using the
  // same digest.
  auto answer = answerOf(post("exchangeToken", config_.tokenUrl,
                              {{"accessCode", accessCode},
                               {"isvAppKey", config_.appKey},
                               {"sign", digest(accessCode, config_.appSecret)}}));
  // Token fields are accepted either under data or at the top level of the answer.
  auto data = answer.contains("data") && answer["data"].is_object() ? answer["data"] : answer;
  auto token = textOf(data, "accessToken");
  // A missing expiresIn means one year, and a present one must be an integer from 1 up to ten
  // years of seconds. Example: expiresIn 86400 with nowMs 1000 gives expiresMs 86 401 000.
  auto seconds = data.value("expiresIn", nlohmann::json(kYearSeconds));
  if (token.empty() || !seconds.is_number_integer() || seconds.get<int64_t>() <= 0 ||
      seconds.get<int64_t>() > 10 * kYearSeconds)
    throw err::refused("快递平台未返回授权Token");
  return {token, nowMs + seconds.get<int64_t>() * 1000};
}

// Refuses everything with "未配置菜鸟物流平台…", its key and secret being empty.
std::unique_ptr<Platform> unconfigured() {
  // The curl transport is built, but every platform call refuses on the empty key before any
  // request is made.
  return std::make_unique<CainiaoPlatform>(CainiaoConfig{}, curlFormPost());
}

}  // namespace pelor::courier
