/*
 * Checks that ProtoFactory sends each record to the pool registered under its exact type, and what
 * get, recycle and deep copy do when that pool is absent, refused or of another type. The PoolTest
 * fixture registers four empty pools before each test, and the tests then reshape that registry by
 * clearing, removing or adding entries. Where a record went is read from the idle counts of the
 * fixture's pools, which the fixture keeps alive even after the factory has dropped them. The last
 * tests cover deep copies, both through the factory and on a pool directly, including how failures
 * are reported.
 */
#include <gtest/gtest.h>

#include <functional>

#include "PoolFixture.h"
#include "support/LogCapture.h"

namespace quill::testing {
namespace {

// A message type no pool is registered for.
class Stray final : public ProtoMessage {};

// A message type that is not final, and a subclass of it.
class Envelope : public ProtoMessage {};
class SealedEnvelope final : public Envelope {};

// The sealed object's runtime type is not Envelope, so a cast that compared exact type ids would
// fail the first check. An unrelated message and a null pointer both give null.
TEST(ProtoCastTest, ANonFinalTypeAlsoMatchesItsSubclasses) {
  SealedEnvelope sealed;
  Envelope plain;
  Cmd cmd;
  EXPECT_EQ(ProtoCast<Envelope>(&sealed), &sealed);
  EXPECT_EQ(ProtoCast<Envelope>(&plain), &plain);
  EXPECT_EQ(ProtoCast<Envelope>(&cmd), nullptr);
  EXPECT_EQ(ProtoCast<Envelope>(static_cast<ProtoMessage*>(nullptr)), nullptr);
}

using FactoryTest = PoolTest;

// The record is held through the base type, so Recycle can find its pool only from the object's
// runtime type.
TEST_F(FactoryTest, GetAndRecycleGoThroughThePoolOfTheExactType) {
  std::unique_ptr<ProtoMessage> untyped = ProtoFactory::Get(typeid(CmdWithFrame));
  EXPECT_NE(dynamic_cast<CmdWithFrame*>(untyped.get()), nullptr);
  ProtoFactory::Recycle(std::move(untyped));
  EXPECT_EQ(pools.cmdsWithFrame->IdleCount(), 1u);

  EXPECT_EQ(ProtoFactory::Get(typeid(Stray)), nullptr);
  EXPECT_EQ(ProtoFactory::Get<Stray>(), nullptr);
  ProtoFactory::Recycle(std::make_unique<Stray>());  // freed: nothing keeps it
  ProtoFactory::Recycle(nullptr);
  // For null, and for a type without a pool, the result is Ok with no copy in it. Ok() alone
  // therefore does not mean there is a copy to use.
  ProtoCopyResult copy = ProtoFactory::DeepCopy(nullptr);
  EXPECT_TRUE(copy.Ok());
  EXPECT_EQ(copy.copy, nullptr);
  Stray stray;
  copy = ProtoFactory::DeepCopy(&stray);
  EXPECT_TRUE(copy.Ok());
  EXPECT_EQ(copy.copy, nullptr);
}

// A null pool is refused even for a type that is still free. The refused second pool must also
// stay out of routing, so the recycled command has to show up in the first.
TEST_F(FactoryTest, TheFirstRegistrationForATypeWins) {
  auto second = std::make_shared<OneCmdPool>();
  EXPECT_FALSE(ProtoFactory::AddProtoPool(typeid(Cmd), second));
  EXPECT_FALSE(ProtoFactory::AddProtoPool(typeid(Stray), nullptr));
  ProtoFactory::Recycle(ProtoFactory::Get<Cmd>());
  EXPECT_EQ(pools.cmds->IdleCount(), 1u);
  EXPECT_EQ(second->IdleCount(), 0u);
}

// The child is taken while its pool is still registered and the pool is removed afterwards, so
// only the way back finds no pool for it.
TEST_F(FactoryTest, AnUnregisteredChildIsFreedWhileItsParentIsPooled) {
  auto entry = ProtoFactory::Get<CmdWithFrame>();
  entry->cmd = ProtoFactory::Get<Cmd>();
  ProtoFactory::RemoveProtoPool(typeid(Cmd));
  EXPECT_EQ(ProtoFactory::Get<Cmd>(), nullptr);

  ProtoFactory::Recycle(std::move(entry));
  EXPECT_EQ(pools.cmdsWithFrame->IdleCount(), 1u);
  EXPECT_EQ(pools.cmds->IdleCount(), 0u);

  // Both calls must empty the registry. Register runs on each pass because the step before left
  // something missing: first only the Cmd pool, then all four.
  for (auto unregister : {&ProtoFactory::ClearProtoPool, &ProtoFactory::Dispose}) {
    pools.Register();
    unregister();
    EXPECT_EQ(ProtoFactory::Get<Frame>(), nullptr);
    EXPECT_EQ(ProtoFactory::Get<Slot>(), nullptr);
  }
}

// The registry is cleared first, since the slot pool could not otherwise take the place of the
// registered Cmd pool.
TEST_F(FactoryTest, TypedGetRefusesWhatAPoolRegisteredUnderTheWrongTypeMakes) {
  ProtoFactory::ClearProtoPool();
  ASSERT_TRUE(ProtoFactory::AddProtoPool(typeid(Cmd), pools.slots));
  EXPECT_EQ(ProtoFactory::Get<Cmd>(), nullptr);
  ProtoFactory::Recycle(std::make_unique<Cmd>());  // routed to the slot pool, which refuses it
  EXPECT_EQ(pools.slots->IdleCount(), 0u);
}

TEST_F(FactoryTest, DeepCopyOfACommandIsAPooledRecordWithItsOwnBuffer) {
  for (bool withData : {true, false}) {
    SCOPED_TRACE(withData);
    auto fresh = std::make_unique<Cmd>();
    // The address is noted before the record moves into the pool. Finding it again on the copy
    // shows that the copy was built in the idle record.
    const ProtoMessage* idle = fresh.get();
    ProtoFactory::Recycle(std::move(fresh));
    Cmd source;
    source.cmd_id = -7;
    source.UID = 4000000000u;
    if (withData) source.cmd_data = ByteBuffer{1, 2, 3};

    ProtoCopyResult result = ProtoFactory::DeepCopy(&source);
    ASSERT_TRUE(result.Ok()) << result.message;
    EXPECT_EQ(result.copy.get(), idle);
    const auto* copy = dynamic_cast<const Cmd*>(result.copy.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->cmd_id, -7);
    EXPECT_EQ(copy->UID, 4000000000u);
    EXPECT_EQ(copy->cmd_data, source.cmd_data);
    // Only a present buffer may be dereferenced. Equal contents at different addresses show that
    // the bytes were copied and are not shared.
    if (withData) {
      EXPECT_NE(copy->cmd_data->data(), source.cmd_data->data());
    }
    // Empties the pool so that the second pass starts with its own fresh record as the only idle
    // one.
    pools.cmds->Dispose();
  }
}

// With the registry empty, the pool has to supply the target record itself; going through
// ProtoFactory would give it null. A copy of the wrong type would make the reference cast throw
// and fail the test.
TEST_F(FactoryTest, OneCmdPoolCopiesWithoutAFactoryRegistration) {
  ProtoFactory::ClearProtoPool();
  Cmd source;
  source.cmd_id = 3;
  ProtoCopyResult result = pools.cmds->DeepCopy(&source);
  ASSERT_TRUE(result.Ok()) << result.message;
  EXPECT_EQ(dynamic_cast<const Cmd&>(*result.copy).cmd_id, 3);
}

TEST_F(FactoryTest, DeepCopyErrorsAreReportedAndLogged) {
  Frame frame;
  Slot slot;
  CmdWithFrame entry;
  struct Case {
    const char* name;
    std::function<ProtoCopyResult()> copy;
    ProtoError error;
    const char* text;
  };
  // The lambdas hold the three records above by reference, so those must outlive the table. The
  // first two rows call the pool directly because the factory answers null with an empty Ok result
  // and would send a slot to its own pool.
  const Case cases[] = {
      {"command pool, none", [&] { return pools.cmds->DeepCopy(nullptr); },
       ProtoError::InvalidArgument, "\"data\""},
      {"command pool, a slot", [&] { return pools.cmds->DeepCopy(&slot); },
       ProtoError::InvalidArgument, "\"data\""},
      {"frame", [&] { return ProtoFactory::DeepCopy(&frame); }, ProtoError::NotImplemented,
       "not implemented"},
      {"slot", [&] { return ProtoFactory::DeepCopy(&slot); }, ProtoError::NotImplemented,
       "not implemented"},
      {"command with frame", [&] { return ProtoFactory::DeepCopy(&entry); },
       ProtoError::NotImplemented, "not implemented"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The capture has to exist before the copy runs. The log must then hold the very message the
    // result carries, exactly once.
    LogCapture log;
    ProtoCopyResult result = c.copy();
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(result.copy, nullptr);
    EXPECT_NE(result.message.find(c.text), std::string::npos) << result.message;
    EXPECT_EQ(log.Count(platform::LogType::Error, result.message), 1u);
  }
}

}  // namespace
}  // namespace quill::testing
