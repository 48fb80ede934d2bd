// The Cainiao platform client against a recorded gateway: the signed form it posts, the answers
// it reads, and the platform's refusals, garbage and silence, each a message for the user and
// never a crash.
#include <gtest/gtest.h>

#include <map>

#include "core/errors.h"
#include "courier/cainiao_platform.h"

using namespace pelor;
using nlohmann::json;

namespace {

// Gateway keeps every post (URL and form) in order and answers each one with `answer`, or throws a
// runtime_error while `silent` is set, so a test can read back what the platform client sent and
// drive each kind of reply.
struct Gateway {
  std::vector<std::pair<std::string, courier::Form>> posts;
  std::string answer;
  bool silent = false;
  // The returned FormPost captures `this`, so the Gateway must outlive the platform that holds the
  // callable; each test declares the gateway first for that reason.
  courier::FormPost post() {
    return [this](const std::string& url, const courier::Form& form) {
      posts.emplace_back(url, form);
      if (silent) throw std::runtime_error("Timeout was reached");
      return answer;
    };
  }
  // Copies the last post's form into a map so its fields can be read by key; it needs at least one
  // post, since posts.back() on an empty vector is undefined.
  std::map<std::string, std::string> lastForm() const {
    return {posts.back().second.begin(), posts.back().second.end()};
  }
};

// A complete waybill request: merchant token, courier code "zhongtong", a layout whose third field
// is the template URL, order number, goods, weight and both addresses; tests copy it and clear or
// change one field to reach a single refusal.
courier::WaybillAsk ask() {
  courier::WaybillAsk a;
  a.token = "merchant-token";
  a.cpCode = "zhongtong";
  a.layout = {"101", "一联单", "https://cloudprint.example/template/101"};
  a.orderNo = "FH20270115001";
  a.goodsName = "可乐";
  a.weightGrams = 500;
  a.sender = {"", "13912345678", "", "浙江省", "杭州市", "余杭区", "工业园3号"};
  a.recipient = {"王五", "13800000000", "", "广东省", "广州市", "天河区", "中山路1号"};
  return a;
}

// Runs `work` and answers the text of the BizError it throws, or "(no refusal)" when it returns;
// any other exception escapes and fails the test.
std::string refusalOf(const std::function<void()>& work) {
  try {
    work();
  } catch (const BizError& e) {
    return e.what();
  }
  return "(no refusal)";
}

TEST(CainiaoPlatform, AWaybillRequestIsSignedAndItsAnswerRead) {
  // The digest of a fixed body under a fixed secret is pinned, so any change to the signing shows
  // here as well as in the data_digest check below.
  EXPECT_EQ(courier::CainiaoPlatform::digest(R"({"cpCode":"ZTO"})", "s3cret"),
            "8ZUuLVbhv5zcQPVsNEAMZg==");
  Gateway gateway;
  courier::CainiaoPlatform platform({"123456", "s3cret", "https://gw.example/link.do", ""},
                                    gateway.post());
  gateway.answer =
      json{{"success", "true"},
           {"waybillCloudPrintResponseList",
            {{{"objectId", "1"},
              {"waybillCode", "75123"},
              {"printData", R"({"data":{"x":1},"signature":"sig","templateURL":"t"})"}}}}}
          .dump();
  // The request names "zhongtong", the posted content carries "ZTO", and the returned waybill
  // still says "zhongtong": the code is translated only in the form that goes out.
  auto waybill = platform.issue(ask());
  EXPECT_EQ(waybill.waybillCode, "75123");
  EXPECT_EQ(waybill.cpCode, "zhongtong");
  EXPECT_EQ(waybill.printData["signature"], "sig");
  auto form = gateway.lastForm();
  EXPECT_EQ(gateway.posts.back().first, "https://gw.example/link.do");
  EXPECT_EQ(form["msg_type"], "TMS_WAYBILL_GET");
  EXPECT_EQ(form["logistic_provider_id"], "merchant-token");
  // The signature is recomputed over the exact logistics_interface text that was posted, not over
  // a re-serialised copy, because the digest covers those bytes.
  EXPECT_EQ(form["data_digest"],
            courier::CainiaoPlatform::digest(form["logistics_interface"], "s3cret"));
  auto content = json::parse(form["logistics_interface"]);
  EXPECT_EQ(content["cpCode"], "ZTO");
  EXPECT_EQ(content["tradeOrderInfoDtos"][0]["orderInfo"]["tradeOrderList"][0], "FH20270115001");
  EXPECT_EQ(content["tradeOrderInfoDtos"][0]["recipient"]["address"]["detail"], "中山路1号");
  EXPECT_EQ(content["tradeOrderInfoDtos"][0]["templateUrl"],
            "https://cloudprint.example/template/101");
}

TEST(CainiaoPlatform, RefusalsGarbageAndSilenceBecomeMessages) {
  Gateway gateway;
  courier::CainiaoPlatform platform({"123456", "s3cret", "https://gw", "https://tk"},
                                    gateway.post());
  // Each reply body is paired with the message issue must raise: an error with a text message, an
  // error whose message is not a string, a non-JSON body, a response list that is not an array,
  // and a waybill code that is not a string.
  const std::pair<std::string, std::string> answers[] = {
      {R"({"success":"false","errorCode":"S01","errorMsg":"余额不足"})", "快递平台：余额不足"},
      {R"({"success":false,"errorMsg":7})", "快递平台拒绝了请求"},
      {"<html>502</html>", "快递平台连接失败，请稍后重试"},
      {R"({"success":"true","waybillCloudPrintResponseList":"x"})", "快递平台未返回面单号"},
      {R"({"success":"true","waybillCloudPrintResponseList":[{"waybillCode":5}]})",
       "快递平台未返回面单号"},
  };
  for (const auto& [answer, message] : answers) {
    gateway.answer = answer;
    EXPECT_EQ(refusalOf([&] { platform.issue(ask()); }), message) << answer;
  }
  // The layouts reply has two couriers; only the "ZTO" entry matches "zhongtong", and the "junk"
  // element inside it is skipped, leaving one layout whose numeric id 101 is answered as the
  // string "101".
  gateway.answer = R"({"success":"true","data":[{"cpCode":"ZTO","standardTemplateDOs":[)"
                   R"({"standardTemplateId":101,"standardTemplateName":"一联单"},"junk"]},)"
                   R"({"cpCode":"YTO","standardTemplateDOs":[{"standardTemplateId":9}]}]})";
  auto layouts = platform.layouts("t", "zhongtong", "");
  ASSERT_EQ(layouts.size(), 1u);
  EXPECT_EQ(layouts[0].id, "101");
  // A post that throws is reported with the same message as an unreadable body.
  gateway.silent = true;
  EXPECT_EQ(refusalOf([&] { platform.issue(ask()); }), "快递平台连接失败，请稍后重试");
  auto unknown = ask();
  unknown.cpCode = "nobody";
  EXPECT_EQ(refusalOf([&] { platform.issue(unknown); }), "不支持该快递公司");
  auto noToken = ask();
  noToken.token.clear();
  EXPECT_EQ(refusalOf([&] { platform.issue(noToken); }), "请先完成菜鸟商家授权");
  auto unconfigured = courier::unconfigured();
  EXPECT_EQ(refusalOf([&] { unconfigured->issue(ask()); }), "未配置菜鸟物流平台，请联系管理员");
  EXPECT_EQ(unconfigured->appKey(), "");
}

TEST(CainiaoPlatform, AnAccessCodeIsExchangedForAToken) {
  Gateway gateway;
  courier::CainiaoPlatform platform({"123456", "s3cret", "https://gw", "https://tk"},
                                    gateway.post());
  // expiresIn 100 at time 1000 gives 1000 + 100 × 1000 = 101000, so expiresIn is taken as seconds
  // and added to the given millisecond time.
  gateway.answer = R"({"success":true,"data":{"accessToken":"tok","expiresIn":100}})";
  auto grant = platform.exchange("code-1", 1000);
  EXPECT_EQ(grant.token, "tok");
  EXPECT_EQ(grant.expiresMs, 101000);
  auto form = gateway.lastForm();
  EXPECT_EQ(gateway.posts.back().first, "https://tk");
  EXPECT_EQ(form["isvAppKey"], "123456");
  // The exchange signs the access code itself rather than a JSON body, and it posts to the fourth
  // configured URL.
  EXPECT_EQ(form["sign"], courier::CainiaoPlatform::digest("code-1", "s3cret"));
  // A reply that reports success but carries an empty access token is still refused.
  gateway.answer = R"({"success":true,"data":{"accessToken":"","expiresIn":100}})";
  EXPECT_EQ(refusalOf([&] { platform.exchange("code-1", 0); }), "快递平台未返回授权Token");
}

}  // namespace
