#include "core/link_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varnik {
namespace {

// Identifiers "<prefix>1" ... "<prefix>count".
std::vector<std::string> items(const std::string& prefix, int count) {
  std::vector<std::string> names;
  for (int k = 1; k <= count; ++k) names.push_back(prefix + std::to_string(k));
  return names;
}

std::vector<std::string> joined(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(LinkPlan, FiveFormCycleTakesTheShorterWayRoundAndClosesOneCycle) {
  // Forms 0-1, 1-2, 2-3, 3-4 and 4-0 share ten items each (the shared five-form design).
  std::vector<std::vector<std::string>> forms = {
      joined({items("e", 10), items("a", 10)}), joined({items("a", 10), items("b", 10)}),
      joined({items("b", 10), items("c", 10)}), joined({items("c", 10), items("d", 10)}),
      joined({items("d", 10), items("e", 10)})};
  const LinkPlan plan = planLinks(forms, 3);
  ASSERT_EQ(plan.links.size(), 5u);
  const std::vector<std::vector<int>> paths = {{3, 4, 0}, {3, 2, 1}, {3, 2}, {3}, {3, 4}};
  EXPECT_EQ(plan.paths, paths);
  // Link 0-1 joins two forms at depth 3: the one given first is its Old side.
  const PlanLink& link01 = plan.links[static_cast<std::size_t>(plan.linkBetween(0, 1))];
  EXPECT_EQ(link01.oldForm, 0);
  EXPECT_EQ(link01.common, items("a", 10));
  // The form nearer the base is the Old side, whichever was given first.
  EXPECT_EQ(plan.links[static_cast<std::size_t>(plan.linkBetween(3, 4))].oldForm, 3);
  EXPECT_EQ(plan.links[static_cast<std::size_t>(plan.linkBetween(4, 0))].oldForm, 4);
  ASSERT_EQ(plan.cycles.size(), 1u);
  EXPECT_EQ(plan.cycles[0], (std::vector<int>{3, 4, 0, 1, 2, 3}));
}

TEST(LinkPlan, PathRulesWeakestLinkThenFewerLinksThenMoreItemsThenEarlierForms) {
  struct Case {
    const char* what;
    std::vector<std::vector<std::string>> forms;
    int form;
    std::vector<int> path;
  };
  const std::vector<Case> cases = {
      // X-Y 10, Y-Z 3, X-Z 4: the direct link's 4 beats the chain's weakest 3.
      {"weakest link",
       {joined({items("p", 10), items("q", 4)}), joined({items("p", 10), items("r", 3)}),
        joined({items("r", 3), items("q", 4)})},
       2,
       {0, 2}},
      // X-Y 10, Y-Z 10, X-Z 2: the chain's weakest link, 10, beats the direct 2.
      {"chain over a thin direct link",
       {joined({items("p", 10), items("q", 2)}), joined({items("p", 10), items("r", 10)}),
        joined({items("r", 10), items("q", 2)})},
       2,
       {0, 1, 2}},
      // Both ways have weakest link 5 and two links; through form 1 there are 14 items in all.
      {"more items in all",
       {joined({items("p", 5), items("s", 5)}), joined({items("p", 5), items("q", 9)}),
        joined({items("s", 5), items("t", 5)}), joined({items("q", 9), items("t", 5)})},
       3,
       {0, 1, 3}},
      // Everything equal: the earlier form on the way.
      {"earlier forms",
       {joined({items("p", 5), items("s", 5)}), joined({items("s", 5), items("t", 5)}),
        joined({items("p", 5), items("q", 5)}), joined({items("q", 5), items("t", 5)})},
       3,
       {0, 1, 3}},
      // One common item is no link.
      {"no link",
       {items("p", 5), joined({items("p", 1), items("q", 4)})},
       1,
       {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(planLinks(c.forms, 0).paths[static_cast<std::size_t>(c.form)], c.path) << c.what;
  }
}

TEST(LinkPlan, GivenPathFixesTheFormsOnIt) {
  // Form 2 would go directly (10 items); CH 0 1 2 sends it through form 1 instead.
  const std::vector<std::vector<std::string>> forms = {
      joined({items("p", 10), items("q", 10)}), joined({items("p", 10), items("r", 5)}),
      joined({items("r", 5), items("q", 10)})};
  const LinkPlan plan = planLinks(forms, 0, {{0, 1, 2}});
  EXPECT_EQ(plan.paths[2], (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(plan.paths[1], (std::vector<int>{0, 1}));
  ASSERT_EQ(plan.cycles.size(), 1u);
  EXPECT_EQ(plan.cycles[0], (std::vector<int>{0, 2, 1, 0}));
}

TEST(LinkPlan, ConstantsComposeAlongThePathAndInvertAgainstALink) {
  // theta_Y = 0.5 theta_Z + 3 and theta_X = 2 theta_Y + 1: theta_X = theta_Z + 7.
  const LinkingSolution zOnY{0.5, 3.0};
  const LinkingSolution yOnX{2.0, 1.0};
  const LinkingSolution zOnX = composedLink(yOnX, zOnY);
  EXPECT_EQ(zOnX.slope, 1.0);
  EXPECT_EQ(zOnX.intercept, 7.0);
  // theta_X = 2 theta_Y + 1 read backwards: theta_Y = 0.5 theta_X - 0.5.
  const LinkingSolution xOnY = invertedLink(yOnX);
  EXPECT_EQ(xOnY.slope, 0.5);
  EXPECT_EQ(xOnY.intercept, -0.5);

  // Forms X, Y, Z with links X-Y (Old X) and Y-Z (Old Y).
  const std::vector<std::vector<std::string>> forms = {
      items("p", 4), joined({items("p", 4), items("q", 4)}), items("q", 4)};
  const LinkPlan plan = planLinks(forms, 0);
  const std::vector<std::optional<LinkingSolution>> links = {yOnX, zOnY};
  const std::optional<LinkingSolution> chained = composedAlong(plan, plan.paths[2], links);
  ASSERT_TRUE(chained);
  EXPECT_EQ(chained->slope, 1.0);
  EXPECT_EQ(chained->intercept, 7.0);
  // The other way round, X on Z's scale: theta_Z = theta_X - 7.
  const std::optional<LinkingSolution> back = composedAlong(plan, {2, 1, 0}, links);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->slope, 1.0);
  EXPECT_EQ(back->intercept, -7.0);
  // A path of one link gives that link's own constants, the base the identity.
  EXPECT_EQ(composedAlong(plan, {0, 1}, links)->intercept, 1.0);
  EXPECT_EQ(composedAlong(plan, {0}, links)->slope, 1.0);
  // A link without constants leaves the form without them.
  EXPECT_FALSE(composedAlong(plan, plan.paths[2], {yOnX, std::nullopt}));
}

}  // namespace
}  // namespace varnik
