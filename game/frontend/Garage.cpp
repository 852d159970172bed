/*
 * Runs two garages on one set of helpers. A garage keeps a position, and its SetVehicle() draws
 * that position: price or owned mark, buttons, balance and the one visible model, so paging and
 * buying both end there. Ownership and coins live in the stored preferences and not in the
 * scripts, so a vehicle bought in one garage is owned in the other. Buying goes through
 * purchase(), which leaves its answer on one of two panels. start() has to grant the default
 * vehicles before the first SetVehicle(), which reads the ownership flags.
 */
#include "frontend/Garage.h"

#include <string>

#include "frontend/Mainmenuscript.h"
#include "frontend/common.h"
#include "hl/reflect.h"
#include "state/progress_keys.h"

namespace haulage {

namespace {

std::string vehicle_key(int index) { return keys::numbered(keys::Vehicle, index); }
bool owned(int index) { return keys::flag_set(vehicle_key(index)); }

// Vehicle 0 is owned from the first start on; "UnlockAllCars" owns every position for good.
void own_defaults(std::size_t vehicle_count) {
  // Written on each start, so vehicle 0 is owned even in an empty store.
  hl::prefs::set_int(vehicle_key(0), 1);
  if (keys::flag_set(keys::UnlockAllCars))
    for (std::size_t i = 0; i < vehicle_count; ++i) hl::prefs::set_int(vehicle_key(static_cast<int>(i)), 1);
}

// The purchase rule: a vehicle not owned is bought when the balance reaches its price, from a
// fresh reading of the balance; a shortfall opens panel 0 and changes nothing.
void purchase(int index, const hl::List<int>& prices, hl::RefList<hl::GameObject>& panels) {
  // Without this check a second press would charge the price again; reward() also comes through
  // here, whichever vehicle is shown.
  if (owned(index)) return;
  const int cost = prices[index];
  // The exact price is enough: at a price of 5000, a balance of 5000 buys and leaves 0, while 4999
  // opens the shortfall panel.
  if (hl::prefs::get_int(keys::TotalCash) < cost) {
    panels[0]->set_active(true);
    return;
  }
  // Widened to 64 bits before the minus, so that the negation cannot overflow an int.
  keys::add_cash(-std::int64_t{cost});
  hl::prefs::set_int(vehicle_key(index), 1);
  panels[1]->set_active(true);
}

void hide_all(hl::RefList<hl::GameObject>& vehicles) {
  for (auto& v : vehicles) v->set_active(false);
}

void close_panels(hl::RefList<hl::GameObject>& panels) {
  panels[0]->set_active(false);
  panels[1]->set_active(false);
}

// Converted to int before subtracting: an empty list gives -1 and not a huge unsigned number.
int last_index(const hl::RefList<hl::GameObject>& vehicles) { return static_cast<int>(vehicles.size()) - 1; }

// What show_offer() needs from either garage. It holds references into the calling script, so it
// is built for one call and not kept; the braces at the callers fill the members in this order.
struct Offer {
  hl::Text& price;
  const hl::List<int>& prices;
  hl::GameObject& buy;
  hl::GameObject* ad;  // shown and hidden with `buy`, where the garage has one
  hl::GameObject& select;
};

// An owned vehicle shows the owned mark and the go-on button; any other its price and the buy button.
void show_offer(bool is_owned, const char* owned_mark, int index, const Offer& o) {
  if (is_owned) {
    o.price.text = owned_mark;
  } else {
    // The price list is read only here, so an owned vehicle needs no usable entry in it.
    o.price.text = std::to_string(o.prices[index]);
  }
  o.buy.set_active(!is_owned);
  if (o.ad) o.ad->set_active(!is_owned);
  o.select.set_active(is_owned);
}

}  // namespace

// ---- Garage ----

void Garage::start() {
  hl::time::set_time_scale(1.0f);
  hl::time::set_target_frame_rate(0);
  _index = 0;
  front::show_coins(*totalCoins);
  own_defaults(Vehicle.size());
  SetVehicle();
  // SetVehicle() leaves the paging buttons alone, so the first position has to hide this one
  // itself.
  if (_index == 0) Previousbtn->set_active(false);
}

// Hides all models before showing one, so that one stays visible whichever was shown before.
// `_index` must lie inside Vehicle and, for a vehicle not owned, inside VehiclePrice.
void Garage::SetVehicle() {
  show_offer(owned(_index), "Own ", _index, {*price, VehiclePrice, *buyButton, &*AdBtn, *selectButton});
  front::show_coins(*totalCoins);
  DisableAllVehicles();
  Vehicle[_index]->set_active(true);
}

// Stops at 0 instead of wrapping: from position 1 the step reaches 0, hides this button and brings
// Next back. Ok() closes a purchase message that concerned the vehicle just left.
void Garage::Prevoius() {
  if (_index >= 1) --_index;
  if (_index == 0) {
    Previousbtn->set_active(false);
    Nextbtn->set_active(true);
  } else {
    Previousbtn->set_active(true);
  }
  SetVehicle();
  Ok();
}

void Garage::Next() {
  if (_index < last_index(Vehicle)) ++_index;
  // The second position hides the button, whatever the length of the list.
  if (_index == 1) {
    Nextbtn->set_active(false);
    Previousbtn->set_active(true);
  } else {
    Nextbtn->set_active(true);
  }
  SetVehicle();
  Ok();
}

// Redraws after the purchase, so the price gives way to the owned mark; the message panel stays
// open until Ok() runs.
void Garage::Buy() {
  purchase(_index, VehiclePrice, Panel);
  SetVehicle();
}

// Pays before trying the purchase, so the new coins count towards it: with 1500 coins and a price
// of 5000 the balance becomes 5500, the vehicle is bought and 500 remain. If it still falls short,
// Buy() opens panel 0 and the coins are kept.
void Garage::reward() {
  if (!hl::app::internet_reachable()) return;
  // The coins are paid at the request, whatever becomes of the video.
  with_facade([](CallAds& ads) { ads.ShowAdmobRewardedVideoAd(); });
  keys::add_cash(4000);
  front::show_coins(*totalCoins);
  Buy();
}

void Garage::Ok() { close_panels(Panel); }

// The garage itself stays active; the mode buttons hide it later.
void Garage::load() { Mainmenuscript::instance->ModeSelect->set_active(true); }

// Closes the message panels too, so that a later visit does not open on an old answer.
void Garage::BackButtone() {
  Mainmenuscript& menu = *Mainmenuscript::instance;
  menu.Garage->set_active(false);
  menu.MainMneu->set_active(true);
  Ok();
}

void Garage::DisableAllVehicles() { hide_all(Vehicle); }

// ---- GarageM1 ----

void GarageM1::start() {
  hl::time::set_time_scale(1.0f);
  hl::time::set_target_frame_rate(0);
  _index = 0;
  own_defaults(Vehicle.size());
  SetVehicle();
}

void GarageM1::SetVehicle() {
  buttonsound->play();
  show_offer(owned(_index), " ", _index, {*price, VehiclePrice, *buyButton, nullptr, *selectButton});
  front::show_coins(*totalCoins);
  DisableAllVehicles();
  Vehicle[_index]->set_active(true);
}

// Wraps round: with three vehicles, position 0 steps back to 2, and Next() takes 2 to 0.
void GarageM1::Prevoius() {
  buttonsound->play();
  _index = _index > 0 ? _index - 1 : last_index(Vehicle);
  SetVehicle();
}

void GarageM1::Next() {
  buttonsound->play();
  _index = _index < last_index(Vehicle) ? _index + 1 : 0;
  SetVehicle();
}

void GarageM1::Buy() {
  buttonsound->play();
  purchase(_index, VehiclePrice, Panel);
  SetVehicle();
}

// Nothing is stored here, because `_index` itself is the vehicle selection.
void GarageM1::SelectVehicle() {
  buttonsound->play();
  hl::scenes::load("Levelselection");
}

void GarageM1::Back() {
  buttonsound->play();
  hl::scenes::load("Modeselection");
}

void GarageM1::clicksound() { buttonsound->play(); }

void GarageM1::ok() { close_panels(Panel); }

void GarageM1::DisableAllVehicles() { hide_all(Vehicle); }

void GarageM1::PlayClickSound() {}

HAULAGE_REGISTER(Garage, t) {
  t.field("Panel", &Garage::Panel).field("Vehicle", &Garage::Vehicle);
  t.field("VehiclePrice", &Garage::VehiclePrice).field("buyButton", &Garage::buyButton);
  t.field("selectButton", &Garage::selectButton).field("Nextbtn", &Garage::Nextbtn);
  t.field("Previousbtn", &Garage::Previousbtn).field("AdBtn", &Garage::AdBtn);
  t.field("totalCoins", &Garage::totalCoins).field("price", &Garage::price);
  t.method("SetVehicle", &Garage::SetVehicle).method("Prevoius", &Garage::Prevoius);
  t.method("Next", &Garage::Next).method("Buy", &Garage::Buy).method("reward", &Garage::reward);
  t.method("Ok", &Garage::Ok).method("load", &Garage::load).method("BackButtone", &Garage::BackButtone);
}

HAULAGE_REGISTER(GarageM1, t) {
  t.field("Panel", &GarageM1::Panel).field("Vehicle", &GarageM1::Vehicle);
  t.field("VehiclePrice", &GarageM1::VehiclePrice).field("selectButton", &GarageM1::selectButton);
  t.field("buyButton", &GarageM1::buyButton).field("Prvoius", &GarageM1::Prvoius);
  t.field("Nexxt", &GarageM1::Nexxt).field("totalCoins", &GarageM1::totalCoins);
  t.field("price", &GarageM1::price).field("buttonsound", &GarageM1::buttonsound);
  t.method("SetVehicle", &GarageM1::SetVehicle).method("Prevoius", &GarageM1::Prevoius);
  t.method("Next", &GarageM1::Next).method("Buy", &GarageM1::Buy);
  t.method("SelectVehicle", &GarageM1::SelectVehicle).method("Back", &GarageM1::Back);
  t.method("clicksound", &GarageM1::clicksound).method("ok", &GarageM1::ok);
}

}  // namespace haulage
