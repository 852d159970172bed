#!/usr/bin/env python3
"""Writes assets/scenes/Gameplay.json, the mode-2 level scene with its four levels.

The JSON it writes is the source of truth and is committed; this script saves typing the
repetitive parts (roads along each route, checkpoint gates, keyframed camera moves). Run it after
changing it, and commit both; `--check` compares the committed file with what it generates (CTest
runs it):

    python3 tools/gen_mode2_scene.py [--check]

Coordinates are metres: x east, z north, y up; a yaw of 0 faces north (+z), 90 east. Each level
sits in its own stretch of land, its root offset along x, and its route is given in the root's
space as the points a driver passes: start, checkpoints, scripted stop and finish.
"""

import json
import math

import generated
from looks import VEHICLE_LOOKS, edge_walls, model, rail_pieces, wall_components

CONTROLLER = "GameManager"
VEHICLE = "Truck"
ROAD_WIDTH = 10.0
ROAD_OVERLAP = 10.0  # segments run this much past their ends, so bends are paved
LEVEL_SPACING = 800.0

# Game-time seconds of each level's opening, end scene and countdown.
OPENING_SECONDS = [68.0, 62.0, 35.0, 55.0]
END_SCENE_SECONDS = [33.0, 52.0, 29.0, 35.0]
FLOWER_SCENE_SECONDS = 24.0
COUNTDOWN_SECONDS = [240.0, 300.0, 180.0, 240.0]
FINISH_TAGS = ["L1 finsh", "L2 finsh", "L3finsh", "L4finsh"]

# Routes: (x, z) points; what each point after the start is.
ROUTES = [
    {"points": [(0, 0), (0, 150), (80, 260), (80, 420), (0, 540)],
     "roles": ["start", "chek", "chek", "chek", "finish"]},
    {"points": [(0, 0), (0, 120), (-60, 240), (-60, 380), (20, 500), (20, 640)],
     "roles": ["start", "chek", "L2 flower", "chek", "chek", "finish"]},
    {"points": [(0, 0), (0, 200), (120, 300), (120, 480)],
     "roles": ["start", "chek", "chek", "finish"]},
    {"points": [(0, 0), (0, 140), (70, 250), (70, 400), (0, 520)],
     "roles": ["start", "chek", "postruck", "chek", "finish"]},
]

GREY = [0.35, 0.35, 0.38, 1]
WATER = [0.15, 0.35, 0.8, 1]
ROCK = [0.45, 0.38, 0.3, 1]
GREEN = [0.2, 0.8, 0.3, 1]
YELLOW = [0.95, 0.8, 0.15, 1]
MARKING = [0.92, 0.9, 0.82, 1]


def r(v):
    return round(float(v), 3)


def node(name, components=(), children=(), pos=None, rot=None, tag=None, active=True):
    o = {"name": name}
    if tag:
        o["tag"] = tag
    if not active:
        o["active"] = False
    if pos is not None:
        o["position"] = [r(v) for v in pos]
    if rot is not None:
        o["rotation"] = [r(v) for v in rot]
    if components:
        o["components"] = list(components)
    if children:
        o["children"] = list(children)
    return o


def shape(kind, size, color=GREY):
    return {"type": "Shape", "kind": kind, "size": [r(v) for v in size], "color": color}


def trigger(size):
    return {"type": "BoxCollider", "is_trigger": True, "size": [r(v) for v in size]}


def camera(depth, enabled=True):
    c = {"type": "Camera", "depth": depth}
    if not enabled:
        c["enabled"] = False
    return c


# ---- the UI, laid out in dp (see hl/ui_layout.h) ----------------------------------------------
# The two top banners are 50 dp high and the bottom-left rectangle 300x250 dp: the HUD keeps below
# the banners, and what is shown with the rectangle keeps to a column beside it.
BELOW_BANNERS = 25  # dp: the middle of the height below the top banners, from the screen's middle


def dp_box(ax, ay, x0, y0, x1, y1):
    """A box `x0, y0` to `x1, y1` dp from the point at fractions `ax, ay` of the container."""
    return {"anchor": [ax, ay, ax, ay], "offset": [x0, y0, x1, y1]}


def beside(x0, y0, x1, y1):
    """In the 300 dp column beside the rectangle, whose left edge is the screen's middle; y from
    the middle of the height below the top banners."""
    return dp_box(0.5, 0.5, x0, BELOW_BANNERS + y0, x1, BELOW_BANNERS + y1)


def text(value, layout, size=20):
    return {"type": "Text", "text": value, **layout, "font_size": size}


def button(label, layout, method, size=16):
    return {"type": "Button", "label": label, **layout, "font_size": size,
            "on_click": [{"target": CONTROLLER, "script": "Gameplay1", "method": method}]}


def hold_button(label, layout, down, up):
    """A control that acts while held: one handler as the pointer goes down, one as it is released."""
    def call(method):
        return [{"target": CONTROLLER, "script": "Gameplay1", "method": method}]
    return {"type": "Button", "label": label, **layout, "font_size": 16, "on_pointer_down": call(down),
            "on_pointer_up": call(up)}


def yaw_of(a, b):
    return math.degrees(math.atan2(b[0] - a[0], b[1] - a[1]))


def along(a, b, metres):
    """The point `metres` from a towards b."""
    d = math.dist(a, b)
    return (a[0] + (b[0] - a[0]) * metres / d, a[1] + (b[1] - a[1]) * metres / d)


def side(a, b, at, metres):
    """The point `metres` to the right of `at`, seen driving from a to b."""
    d = math.dist(a, b)
    return (at[0] + (b[1] - a[1]) * metres / d, at[1] - (b[0] - a[0]) * metres / d)


def p3(p, y=0.0):
    return (p[0], y, p[1])


def keyed(seconds, path, height):
    """An animator that moves its object through `path` over exactly `seconds`, holding the end."""
    keys = []
    for i, (p, yaw) in enumerate(path):
        keys.append({"time": r(seconds * i / (len(path) - 1)), "position": [r(p[0]), r(height), r(p[1])],
                     "rotation": [0, r(yaw), 0]})
    return {"type": "Animator", "keys": keys}


def road(points, extra=()):
    """The paving along `points`, flush on the ground (the terrain carries the vehicle)."""
    segs = []
    for i, (a, b) in enumerate(zip(points, points[1:])):
        mid = ((a[0] + b[0]) / 2, (a[1] + b[1]) / 2)
        n = math.dist(a, b)
        # A centre line to the bends and edge lines short of them, a little above the paving.
        lines = [node(f"Line{k}", [shape("plane", (0.3, 0, n - (0 if x == 0 else ROAD_WIDTH)), MARKING)],
                      pos=(x, 0.03, 0)) for k, x in enumerate((0, -ROAD_WIDTH / 2 + 0.5, ROAD_WIDTH / 2 - 0.5))]
        segs.append(node(f"Seg{i}", [shape("box", (ROAD_WIDTH, 0.04, n + ROAD_OVERLAP))], lines,
                         pos=p3(mid, 0.02), rot=(0, yaw_of(a, b), 0)))
    return node("Road", children=segs + list(extra))


def gate(name, at, yaw):
    """A checkpoint: child 0 the gate shown until it is passed, child 1 the light shown just after."""
    return node(name, [trigger((ROAD_WIDTH + 2, 5, 3))], [
        node("Gate", [shape("box", (ROAD_WIDTH + 2, 0.5, 0.5), YELLOW)], pos=(0, 4.5, 0)),
        node("Passed", [shape("box", (ROAD_WIDTH + 2, 0.5, 0.5), GREEN)], pos=(0, 4.5, 0), active=False),
    ], pos=p3(at), rot=(0, yaw, 0), tag="chek")


def scene_with_camera(name, seconds, path, height, content=(), active=False, depth=2):
    """A keyframed scene: its rig moves the camera along `path` over `seconds`; `content` stays put."""
    rig = node("Rig", [keyed(seconds, path, height)], [node("Camera", [camera(depth)], rot=(20, 0, 0))])
    return node(name, children=[rig] + list(content), active=active)


def flight(points, seconds_behind_start=15):
    """From high above the last point back along the route to just behind the first one."""
    back = list(reversed(points))
    path = [(p, yaw_of(p, q)) for p, q in zip(back, back[1:])]
    path.append((along(points[0], points[1], -seconds_behind_start), yaw_of(points[0], points[1])))
    return path


def orbit(centre, radius, turns=1.0, steps=8):
    path = []
    for i in range(steps + 1):
        a = 2 * math.pi * turns * i / steps
        p = (centre[0] + radius * math.sin(a), centre[1] - radius * math.cos(a))
        path.append((p, -math.degrees(a)))  # facing the centre
    return path


def level(index):
    route = ROUTES[index]
    pts = route["points"]
    roles = route["roles"]
    name = f"L{index}"
    start_yaw = yaw_of(pts[0], pts[1])
    fin_yaw = yaw_of(pts[-2], pts[-1])
    end_pose = along(pts[-2], pts[-1], math.dist(pts[-2], pts[-1]) + 15)
    # The road runs on past the finish to the parking place of the end pose.
    extra = []
    if "L2 flower" in roles:
        i = roles.index("L2 flower")
        lay_by = side(pts[i - 1], pts[i], pts[i], -(ROAD_WIDTH / 2 + 4))
        extra.append(node("LayBy", [shape("box", (8, 0.04, 16))], pos=p3(lay_by, 0.02),
                          rot=(0, yaw_of(pts[i - 1], pts[i]), 0)))
    children = [road(pts + [end_pose], extra)]

    # The opening: a camera flight from above the finish back down to the start.
    children.append(scene_with_camera("Opening", OPENING_SECONDS[index], flight(pts), 40, active=True, depth=0))
    children.append(node("OpeningProps", [shape("box", (6, 3, 12), [0.6, 0.2, 0.2, 1])],
                         pos=p3(side(pts[0], pts[1], along(pts[0], pts[1], 30), 12))))
    children.append(node("Start", pos=p3(pts[0], 0.5), rot=(0, start_yaw, 0)))
    children.append(node("End", pos=p3(end_pose, 0.5), rot=(0, fin_yaw, 0)))
    children.append(scene_with_camera("EndScene", END_SCENE_SECONDS[index], orbit(end_pose, 25), 8,
                                      [node("Crowd", [shape("cylinder", (8, 2, 8), YELLOW)],
                                            pos=p3(side(pts[-2], pts[-1], end_pose, ROAD_WIDTH / 2 + 6)))]))
    if index != 1:
        children.append(node("Parking", [shape("plane", (6, 0.05, 12), YELLOW)], pos=p3(end_pose, 0.02),
                             rot=(0, fin_yaw, 0)))

    gates = []
    for i in range(1, len(pts)):
        a, at = pts[i - 1], pts[i]
        yaw = yaw_of(a, at)
        role = roles[i]
        if role == "chek":
            gates.append(gate(f"C{len(gates) + 1}", at, yaw))
        elif role == "finish":
            children.append(node("Finish", [trigger((ROAD_WIDTH + 2, 5, 4)), shape("plane", (ROAD_WIDTH, 0.05, 2))],
                                 pos=p3(at), rot=(0, yaw, 0), tag=FINISH_TAGS[index]))
        elif role == "L2 flower":
            nxt = pts[i + 1]
            children.append(node("FlowerStop", [trigger((ROAD_WIDTH + 2, 5, 4))], pos=p3(at), rot=(0, yaw, 0),
                                 tag="L2 flower"))
            stall = side(a, at, at, -(ROAD_WIDTH / 2 + 14))
            children.append(node("FlowerStall", [shape("box", (8, 4, 6), [0.9, 0.4, 0.7, 1])], pos=p3(stall)))
            children.append(node("FlowerPose", pos=p3(side(a, at, at, -(ROAD_WIDTH / 2 + 4)), 0.5),
                                 rot=(0, yaw, 0)))
            children.append(node("BackOnRoad", pos=p3(along(at, nxt, 25), 0.5), rot=(0, yaw_of(at, nxt), 0)))
            children.append(scene_with_camera("FlowerScene", FLOWER_SCENE_SECONDS, orbit(stall, 18, 0.5), 6,
                                              [node("Florist", [shape("cylinder", (1, 1.8, 1), GREEN)],
                                                    pos=p3(side(a, at, at, -(ROAD_WIDTH / 2 + 9))))]))
            children.append(node("FlowerCrate", [shape("box", (4, 1, 2), [0.9, 0.4, 0.7, 1])],
                                 pos=p3(side(a, at, at, -(ROAD_WIDTH / 2 + 10)), 0.5), active=False))
            children.append(node("Customer", [shape("cylinder", (1, 1.8, 1), YELLOW)],
                                 pos=p3(side(pts[-2], pts[-1], pts[-1], ROAD_WIDTH / 2 + 4))))
            children.append(node("Billboard", [shape("box", (10, 5, 0.5))],
                                 pos=p3(side(a, at, along(a, at, 40), ROAD_WIDTH / 2 + 12), 6)))
        elif role == "postruck":
            nxt = pts[i + 1]
            children.append(node("PostTruckStop", [trigger((ROAD_WIDTH + 2, 5, 4))], pos=p3(at), rot=(0, yaw, 0),
                                 tag="postruck"))
            children.append(node("PostTruck", [shape("box", (3, 3.5, 8), [0.9, 0.1, 0.1, 1])],
                                 pos=p3(along(at, nxt, 15)), rot=(0, yaw_of(at, nxt) + 70, 0)))
            children.append(node("PostTruckPose", pos=p3(along(at, nxt, 30), 0.5), rot=(0, yaw_of(at, nxt), 0)))
            children.append(node("Dust", [shape("cylinder", (6, 3, 6), [0.8, 0.7, 0.5, 0.5])],
                                 pos=p3(along(at, nxt, 15)), active=False))
            children.append(node("Sparks", [shape("cylinder", (3, 2, 3), YELLOW)],
                                 pos=p3(along(at, nxt, 15), 2), active=False))
            children.append(node("Convoy", [shape("box", (3, 3.5, 20))],
                                 pos=p3(side(pts[0], pts[1], along(pts[0], pts[1], 60), -(ROAD_WIDTH / 2 + 6))),
                                 rot=(0, start_yaw, 0), active=False))

    # The countdown shows while the course is up: from the driving part on.
    gates.append(node("Countdown", [
        text("00:00", dp_box(0.5, 0, -60, 58, 60, 90), 22),
        {"type": "Timer", "timeValue": COUNTDOWN_SECONDS[index], "timerText": f"Levels/{name}/Course/Countdown",
         "btn": []},
    ]))
    children.append(node("Course", children=gates, active=False))

    # Failure volumes a fair way off the road's edge: water beside the first stretch, and a drop
    # beside the second, well past its bend and behind a guard rail with chevrons.
    a, b = pts[0], pts[1]
    water = side(a, b, along(a, b, math.dist(a, b) / 2), ROAD_WIDTH / 2 + FAIL_MARGIN + 12)
    children.append(node("Water", [trigger((24, 4, 50))],
                         [node("Surface", model("water", (24, 0.04, 50), WATER))],
                         pos=p3(water), rot=(0, yaw_of(a, b), 0), tag="fail"))
    a, b = pts[1], pts[2]
    drop = side(a, b, along(a, b, DROP_ALONG), -(ROAD_WIDTH / 2 + FAIL_MARGIN + 10))
    children.append(node("Drop", [trigger((20, 6, 30))],
                         [node("Edge", [shape("box", (20, 0.04, 30), ROCK)], pos=(0, 0.03, 0))],
                         pos=p3(drop), rot=(0, yaw_of(a, b), 0), tag="fail"))
    children.append(guard_rail(a, b))
    children += guidance(pts, index)
    children.append(dressing(pts, [water, drop], index))
    children.append(bounds(pts))
    return node(name, children=children, pos=(index * LEVEL_SPACING, 0, 0), active=False)


FAIL_MARGIN = 6.0  # m of verge between the road's edge and a failure volume
DROP_ALONG = 70.0  # m along the second stretch to the middle of the drop
RAIL = (5.0, DROP_ALONG + 25.0)  # m along the second stretch: where its guard rail starts and ends


def guard_rail(a, b):
    """A solid guard rail on the drop's side of the road from just past the bend to beyond the drop,
    so that nothing leads round it, with chevrons facing the driver where the drop begins."""
    yaw = yaw_of(a, b)
    start, end = RAIL
    length = end - start
    pieces = [node(name, comps, pos=(0, 0, at), rot=(0, 90, 0))
              for name, at, comps in rail_pieces("barrier", length, 1.0, [0.85, 0.85, 0.85, 1])]
    # Turned to face the driver, the signs' chevrons point away from the drop, towards the road.
    signs = [node(f"Chevron{k + 1}", model("chevron_sign", (2.4, 2.2, 0.3), YELLOW, variant=1),
                  pos=(0.6, 0, DROP_ALONG - 18 + 5 * k - (start + end) / 2), rot=(0, 180, 0)) for k in range(2)]
    mid = side(a, b, along(a, b, (start + end) / 2), -(ROAD_WIDTH / 2 + 1))
    return node("GuardRail", [{"type": "BoxCollider", "center": [0, 0.5, 0], "size": [0.5, 1.0, r(length)]}],
                pieces + signs, pos=p3(mid), rot=(0, yaw, 0))


def guidance(pts, index):
    """Standing arrows over the road 25 m before every bend, pointing the way on (their broad side
    towards the driver), and a beacon over the finish seen from across the land, with a ring on
    the road."""
    arrows = []
    for i in range(1, len(pts) - 1):
        at = along(pts[i - 1], pts[i], math.dist(pts[i - 1], pts[i]) - 25)
        arrows.append(node(f"Turn{i}", model("arrow", (0.9, 3, 4.5), YELLOW, variant=1), pos=p3(at, 5),
                           rot=(0, yaw_of(pts[i], pts[i + 1]), 0)))
    finish = pts[-1]
    return [node("Guide", children=arrows + [
        node("Beacon", model("beacon", (3, 60, 3), YELLOW), pos=p3(finish)),
        node("Ring", model("marker_ring", (ROAD_WIDTH, 2, ROAD_WIDTH), YELLOW), pos=p3(finish)),
    ])]


def dressing(pts, avoid, index):
    """Trees and rocks along the country road, clear of the road, its bends and what stands beside
    it (the failure volumes, the stops' props, the opening's): at most a few dozen a level."""
    kinds = [("tree", (5, 8, 5), [0.25, 0.5, 0.2, 1]), ("pine", (4, 11, 4), [0.15, 0.4, 0.2, 1]),
             ("rock", (3, 1.5, 2.5), [0.5, 0.48, 0.45, 1]), ("bush", (2.5, 1.5, 2.5), [0.3, 0.5, 0.25, 1])]
    keep_clear = list(avoid) + [side(pts[0], pts[1], along(pts[0], pts[1], 30), 12)]
    for i in range(1, len(pts)):
        keep_clear.append(pts[i])
    out = []
    for i, (a, b) in enumerate(zip(pts, pts[1:])):
        n = int(math.dist(a, b) // 30)
        for k in range(1, n):
            for lateral in (-1, 1):
                offset = ROAD_WIDTH / 2 + 9 + (k * 7 + i * 3) % 11
                p = side(a, b, along(a, b, k * 30 + lateral * 6), lateral * offset)
                if any(math.dist(p, q) < 32 for q in keep_clear):
                    continue
                if min(distance_to_route(p, pts)) < ROAD_WIDTH / 2 + 6:
                    continue
                kind, size, color = kinds[(k + i + index + (lateral > 0)) % len(kinds)]
                comps = model(kind, size, color, variant=k + i)
                if kind in ("tree", "pine"):
                    comps.append({"type": "BoxCollider", "center": [0, 1.5, 0], "size": [0.8, 3, 0.8]})
                out.append(node(f"Tree{len(out) + 1}", comps, pos=p3(p), rot=(0, (k * 47) % 360, 0)))
    return node("Country", children=out)


def distance_to_route(p, pts):
    """The distance from p to each stretch of the route."""
    out = []
    for a, b in zip(pts, pts[1:]):
        d = math.dist(a, b)
        t = max(0.0, min(1.0, ((p[0] - a[0]) * (b[0] - a[0]) + (p[1] - a[1]) * (b[1] - a[1])) / (d * d)))
        out.append(math.dist(p, (a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t)))
    return out


BOUNDS_MARGIN = 110.0  # m from the route to the level's walls


def bounds(pts):
    """Low walls round the level that the vehicle cannot pass, well clear of everything in it."""
    xs, zs = [p[0] for p in pts], [p[1] for p in pts]
    x0, x1 = min(xs) - BOUNDS_MARGIN, max(xs) + BOUNDS_MARGIN
    z0, z1 = min(zs) - BOUNDS_MARGIN, max(zs) + BOUNDS_MARGIN + 20
    return node("Bounds", children=[node(name, wall_components(size), pos=p3(c))
                                    for name, c, size in edge_walls(x0, z0, x1, z1)])


def vehicle():
    return node(VEHICLE, [
        {"type": "RigidBody", "mass": 9000, "drag": 0.01},
        {"type": "BoxCollider", "center": [0, 1.75, 0], "size": [3, 3.5, 9]},
        {"type": "Player1", "gameplay1": CONTROLLER},
        {"type": "DrivingController", "max_speed": 60},
        # The garage's first vehicle, filling the collider's box.
        *model(VEHICLE_LOOKS[0][0], (3, 3.5, 9), VEHICLE_LOOKS[0][1]),
    ], [
        # Children 0, 2 and 3: each level's load; child 1: the flowers picked up in level 1.
        node("CargoCrates", [shape("box", (2.6, 1.2, 4), [0.6, 0.45, 0.25, 1])], pos=(0, 4, -2), active=False),
        node("FlowerLoad", [shape("box", (2.6, 0.8, 2), [0.9, 0.4, 0.7, 1])], pos=(0, 4, -2), active=False),
        node("CargoLogs", [shape("cylinder", (2.6, 1.2, 5), [0.5, 0.3, 0.15, 1])], pos=(0, 4, -2), active=False),
        node("CargoContainer", [shape("box", (2.8, 2.6, 6), [0.2, 0.4, 0.7, 1])], pos=(0, 4.8, -2), active=False),
        node("DriveCam", [camera(1, enabled=False)], pos=(0, 6, -14), rot=(15, 0, 0)),
    ], active=False)


def canvas():
    schemes = {"Steering": 0, "Touch": 1, "tilt": 2}

    def panel(name, title, buttons):
        """Shown with the rectangle up: a backdrop over the screen, the title and three buttons a
        row in the column beside the rectangle."""
        kids = [node("Title", [text(title, beside(0, -90, 300, -54), 24)])]
        for i, (label, method) in enumerate(buttons):
            x, y = 102 * (i % 3), -40 + 52 * (i // 3)
            comps = [button(label, beside(x, y, x + 96, y + 44), method)]
            if method in schemes:
                comps.append({"type": "StoredChoice", "key": "MyControl", "value": schemes[method]})
            kids.append(node(label.replace(" ", ""), comps))
        return node(name, [{"type": "Image", "area": "screen", "anchor": [0, 0, 1, 1],
                            "color": [0.05, 0.08, 0.12, 0.92]}], kids, active=False)

    # Shown while the player drives; it also carries the driving controller's own on-screen wheel
    # or arrows (bottom left) and pedals (bottom right, 160 dp across and 128 dp up from the
    # corner): these buttons stand in a row above the pedals.
    drive = node("DriveControls", [{"type": "DrivingControls"}], children=[
        node("Brake", [hold_button("Brake", dp_box(1, 1, -160, -188, -96, -140), "BrakeDown", "BrakeUp")]),
        # The horn sounds from its own button: whenever the controls are taken away (a finish, the
        # flower stop) the sound goes with them, since a release there can no longer reach it.
        node("Horn", [hold_button("Horn", dp_box(1, 1, -80, -188, -16, -140), "TruckHorn", "TruckHornstop"),
                      {"type": "AudioSource", "clip": "truck_horn", "loop": True}]),
        node("Pause", [button("Pause", dp_box(1, 0, -84, 58, -8, 98), "delay", 15)]),
    ], active=False)
    # A notice while driving, between the arrows above and the controls below.
    notice = node("StopNotice", [{"type": "Image", **dp_box(0.5, 0, -150, 178, 150, 242), "color": [0, 0, 0, 0.7]}],
                  [node("Title", [text("Road blocked: the post truck is being moved",
                                       {"offset": [12, 8, -12, -8]}, 16)])], active=False)
    return node("Canvas", children=[
        node("IntroCaption", [text("Mode 2", dp_box(0.5, 0, -120, 58, 120, 98), 26)]),
        node("SkipIntro", [button("Skip", dp_box(0.5, 1, -50, -52, 50, -8), "dealy2")], active=False),
        drive,
        node("MiniMap", [{"type": "Image", **dp_box(0, 0, 8, 58, 128, 146), "sprite": "minimap"}], active=False),
        node("Arrow0", [{"type": "Image", **dp_box(0.5, 0, -18, 94, 18, 130), "sprite": "arrow", "color": YELLOW}],
             active=False),
        node("Arrow1", [{"type": "Image", **dp_box(0.5, 0, -18, 134, 18, 170), "sprite": "arrow", "color": GREEN}],
             active=False),
        panel("LevelComplete", "Level complete", [("Next", "Next"), ("Home", "home"), ("Restart", "Restart")]),
        notice,
        panel("PausePanel", "Paused", [("Resume", "Resume"), ("Home", "home"), ("Restart", "Restart"),
                                       ("Steering", "Steering"), ("Touch", "Touch"), ("Tilt", "tilt")]),
        panel("LevelFailed", "Level failed", [("Restart", "Restart"), ("Home", "home")]),
        panel("WaitPanel", "Loading...", []),
    ])


def world():
    return [
        node("World", children=[
            node("DaySky", [shape("plane", (4000, 0, 4000), [0.55, 0.75, 0.95, 1])], pos=(1200, 300, 300)),
            node("NightSky", [shape("plane", (4000, 0, 4000), [0.05, 0.05, 0.2, 1])], pos=(1200, 300, 300),
                 active=False),
            node("Fans", children=[node(f"Fan{i}", [shape("cylinder", (1, 30, 1))], pos=(-60, 15, 200 + 150 * i))
                                   for i in range(3)]),
        ]),
        # The ground under every level, its top at y = 0; the two variants carry the same collider.
        node("Terrain", children=[
            node("Opening", [{"type": "BoxCollider", "size": [3400, 1, 1000]},
                             shape("box", (3400, 1, 1000), [0.3, 0.5, 0.25, 1])], pos=(1200, -0.5, 300)),
            node("Driving", [{"type": "BoxCollider", "size": [3400, 1, 1000]},
                             shape("box", (3400, 1, 1000), [0.35, 0.55, 0.3, 1])], pos=(1200, -0.5, 300),
                 active=False),
        ]),
    ]


def controller():
    lv = [f"Levels/L{i}" for i in range(4)]
    assets = [
        f"{VEHICLE}/DriveCam",          # 0 the driving camera
        "Canvas/DriveControls",          # 1 shown while the player drives
        "Levels/L0/OpeningProps",        # 2
        "Levels/L0/EndScene",            # 3 level 0's end scene
        "Canvas/IntroCaption",           # 4
        "Levels/L1/OpeningProps",        # 5
        "Levels/L1/FlowerScene",         # 6 the stop of level 1
        "Levels/L1/EndScene",            # 7 level 1's end scene
        "Levels/L1/Customer",            # 8
        "Levels/L1/Billboard",           # 9
        "Levels/L1/FlowerCrate",         # 10
        "Levels/L1/FlowerStall",         # 11
        "Levels/L2/OpeningProps",        # 12
        "Levels/L2/EndScene",            # 13 level 2's end scene
        "Levels/L3/OpeningProps",        # 14
        "Levels/L3/PostTruck",           # 15
        "Levels/L3/EndScene",            # 16 level 3's end scene
        "Levels/L3/Convoy",              # 17
        "Canvas/MiniMap",                # 18
        "World/NightSky",                # 19
        "World/DaySky",                  # 20
        "Canvas/SkipIntro",              # 21 the intro skip
    ]
    return node(CONTROLLER, [{
        "type": "Gameplay1",
        "player": [VEHICLE],
        "posstart": [f"{l}/Start" for l in lv],
        "posend": [f"{l}/End" for l in lv],
        "Asset": assets,
        "Levels": lv,
        "panels": ["Canvas/LevelComplete", "Canvas/StopNotice", "Canvas/PausePanel", "Canvas/LevelFailed", None,
                   "Canvas/WaitPanel"],
        "parking": ["Levels/L0/Parking", "Levels/L2/Parking", "Levels/L3/Parking"],
        "aerow": ["Canvas/Arrow0", "Canvas/Arrow1"],
        "posfake": ["Levels/L1/FlowerPose", "Levels/L3/PostTruckPose"],
        "posorg": ["Levels/L1/BackOnRoad"],
        "partical": ["Levels/L3/Dust", "Levels/L3/Sparks"],
        "anim": [f"{l}/Opening" for l in lv],
        "terian": ["Terrain/Opening", "Terrain/Driving"],
        "chkpoint": [f"{l}/Course" for l in lv],
        "Horn": "Canvas/DriveControls/Horn",
        "fan": [f"World/Fans/Fan{i}" for i in range(3)],
    }])


def dump(value, indent=0):
    """JSON with every value that fits in a line written on one line."""
    flat = json.dumps(value, separators=(", ", ": "))
    if len(flat) + indent <= 110 or not isinstance(value, (dict, list)):
        return flat
    pad = " " * (indent + 1)
    if isinstance(value, dict):
        items = [f"{pad}{json.dumps(k)}: {dump(v, indent + 1)}" for k, v in value.items()]
        return "{\n" + ",\n".join(items) + "\n" + " " * indent + "}"
    items = [pad + dump(v, indent + 1) for v in value]
    return "[\n" + ",\n".join(items) + "\n" + " " * indent + "]"


def scene():
    return {"objects": [controller(), vehicle()] + world() + [canvas(),
                                                              node("Levels", children=[level(i) for i in range(4)])]}


def main():
    generated.run(lambda: {"assets/scenes/Gameplay.json": dump(scene()) + "\n"},
                  "Writes assets/scenes/Gameplay.json, the mode-2 level scene.")


if __name__ == "__main__":
    main()
