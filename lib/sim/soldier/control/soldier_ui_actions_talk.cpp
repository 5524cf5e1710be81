/*
 * Turns what a speaker's topics yield for a listener into menu actions and later carries the
 * chosen action out. AddTalkActions filters the pair, gathers reactions through
 * CollectTalkReactions and decides by their number and shape between a ready sentence, a general
 * talk entry and nothing. A ready sentence gets its message while the menu is being built; it then
 * travels inside the ActionTell until PerformTalkAction hands it to the listener. Gathering
 * reactions runs the topics' script handlers, so merely offering the actions already executes
 * script.
 */
#include "sim/soldier/control/soldier_ui_actions_talk.hpp"

#include "entity/entity_services.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/types/game_type.hpp"
#include "script/values/game_data_code.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/control/talk_topics.hpp"
#include "sim/soldier/soldier.hpp"

namespace {

// A sentence with the arguments it was told with.
struct TellMessage : KBMessage {
  GameArrayType arguments;
};

bool IsText(const GameValue& value) { return value.GetType() == STRING; }
bool IsArray(const GameValue& value) { return value.GetType() == ARRAY; }

// Null for a null unit, a unit without a person and a person that is no Man, so one test by the
// caller covers all three.
const Man* SoldierOf(const AIBrain* unit) { return unit ? dynamic_cast<const Man*>(unit->GetPerson()) : nullptr; }

// The handler's reactions: its value when that is a non-empty array.
GameValue RunPlayerHandler(const KBTopic& topic, const AIBrain* speaker, const AIBrain* listener) {
  const GameValue& handler = topic.GetHandler();
  if (handler.IsNil()) return GameValue();
  GameState& state = GGameState();
  GameVarSpace space(state.GetLocalVariables(), false);
  // The context refers to the local `space`, so no path may return before EndContext below.
  state.BeginContext(&space);
  space.VarSetHere("_this", GEntityServices().ObjectScriptValue(speaker->GetPerson()), true);
  space.VarSetHere("_from", GEntityServices().ObjectScriptValue(listener->GetPerson()), true);
  space.VarSetHere("_topic", GameValue(topic.GetName()), true);
  space.VarSetHere("_sentenceid", GameValue(RStringCT()), true);
  GameValue result;
  // A handler is either compiled code or plain source text; a value of another kind leaves the
  // result nil.
  if (const auto* code = dynamic_cast<const GameDataCode*>(handler.GetData())) {
    result = state.EvaluateCompiled(code->GetString().CStr(), code->GetCode(), EvalOptions(), GEntityServices().ScriptNamespace());
  } else if (IsText(handler)) {
    result = state.Evaluate(handler.GetString().CStr(), EvalOptions(), GEntityServices().ScriptNamespace());
  }
  state.EndContext();
  // A number, nothing or an empty array all come back as nil, so the caller needs only IsNil
  // before it reads the array.
  return IsArray(result) && result.GetArrayConst().Size() > 0 ? result : GameValue();
}

}  // namespace

bool ActionTell::IsEqualTo(const Action& other) const {
  if (!SameKind(other)) return false;
  const auto& o = static_cast<const ActionTell&>(other);
  // Messages compare by identity: equal topic and sentence in two separate objects still make two
  // different actions, while a clone shares its message.
  return sentence_ == o.sentence_ && message_.GetRef() == o.message_.GetRef();
}

KBCenter* TalkKnowledgeBase(const AIBrain* unit) {
  const Man* man = SoldierOf(unit);
  const ManType* type = man ? man->GetManType() : nullptr;
  return type ? type->GetKnowledgeBase() : nullptr;
}

bool TalkPending(const AIBrain* unit) {
  const AIUnit* u = unit ? unit->AsUnit() : nullptr;
  return u && u->TalkEventCount() > 0;
}

// Flattens one level, in topic order: handlers giving [a, b] and [c] add a, b and c. The array is
// not cleared first, so pass an empty one when its size matters.
void CollectTalkReactions(const AIBrain* speaker, const AIBrain* listener, GameArrayType& reactions) {
  const KBCenter* kb = TalkKnowledgeBase(speaker);
  if (!kb || !listener) return;
  for (int i = 0; i < kb->NTopics(); i++) {
    const KBTopic* topic = kb->GetTopic(i);
    if (!topic) continue;
    const GameValue result = RunPlayerHandler(*topic, speaker, listener);
    if (result.IsNil()) continue;
    const GameArrayType& items = result.GetArrayConst();
    for (int j = 0; j < items.Size(); j++) reactions.Add(items[j]);
  }
}

Ref<KBMessage> CreateTellMessage(const AIBrain* listener, const RStringCT& topic, const RStringCT& sentence,
                                 const GameArrayType& arguments) {
  if (!listener) return nullptr;
  if (Ref<KBMessage> own = listener->CreateKBMessage(topic.CStr(), sentence.CStr())) return own;
  const KBCenter* kb = TalkKnowledgeBase(listener);
  // Only the topic is looked up here, not the sentence name.
  if (!kb || !kb->FindTopic(topic.CStr())) return nullptr;
  Ref<TellMessage> message(new TellMessage);
  message->topic = topic;
  message->type = sentence;
  message->arguments = arguments;
  return Ref<KBMessage>(message.GetRef());
}

void AddTalkActions(UIActions& actions, Man& soldier, AIBrain* speaker, const Vector3& at) {
  AIBrain* listener = soldier.PersonBrain();
  if (!speaker || !listener || !TalkKnowledgeBase(speaker) || !TalkKnowledgeBase(listener)) return;
  // Tested before the reactions are gathered, so no handler runs while either side still has a
  // sentence waiting.
  if (TalkPending(speaker) || TalkPending(listener)) return;
  GameArrayType reactions;
  CollectTalkReactions(speaker, listener, reactions);
  // A lone reaction is judged by shape: ["Hello", "greet", "hi", []] becomes "Tell", ["More",
  // [...]] falls through to "Talk", and a three-element array offers nothing. With two or more
  // reactions the shapes are not looked at.
  if (reactions.Size() == 1 && IsArray(reactions[0])) {
    const GameArrayType& r = reactions[0].GetArrayConst();
    if (r.Size() == 4 && IsText(r[1]) && IsText(r[2]) && IsArray(r[3])) {
      RStringCT text;
      if (IsText(r[0])) {
        text = r[0].GetString();
      } else if (IsArray(r[0]) && r[0].GetArrayConst().Size() > 0 && IsText(r[0].GetArrayConst()[0])) {
        text = r[0].GetArrayConst()[0].GetString();
      }
      // A sentence without text, or below without a message, ends the offer; it does not turn into
      // "Talk".
      if (text.IsEmpty()) return;
      Ref<KBMessage> message = CreateTellMessage(listener, r[1].GetString(), r[2].GetString(), r[3].GetArrayConst());
      if (message) actions.Add(new ActionTell(&soldier, text, message.GetRef())).position = at;
      return;
    }
    if (!(r.Size() == 2 && IsArray(r[1]))) return;
  } else if (reactions.Size() <= 1) {
    return;
  }
  actions.Add(new ActionBasic(ATTalk, &soldier)).position = at;
}

void PerformTalkAction(const Action& action, Man& soldier, AIBrain* speaker) {
  AIBrain* listener = soldier.PersonBrain();
  // Tested again because the listener may have died between the offer and the choice.
  if (!speaker || !listener || !listener->IsAlive() || listener == speaker) return;
  if (action.GetType() == ATTalk) {
    if (!TalkKnowledgeBase(listener)) return;
    if (AIUnit* unit = listener->AsUnit()) unit->SetConversingWith(speaker);
    if (AIUnit* unit = speaker->AsUnit()) unit->SetConversingWith(listener);
    return;
  }
  const auto* tell = dynamic_cast<const ActionTell*>(&action);
  if (!tell || !tell->GetMessage()) return;
  // A unit's conversation machine takes the sentence up in its think step; a plain brain reacts
  // at once.
  if (AIUnit* unit = listener->AsUnit()) {
    unit->SetConversingWith(speaker);
    unit->AddTalkEvent(speaker, tell->GetMessage());
  } else {
    listener->KBReact(speaker, tell->GetMessage());
  }
}
