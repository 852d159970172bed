"""What the scene generators share about how things look: the procedural models an object shows
(see render/models) and the paint of the garage's vehicles, which the garage, the cargo levels and
mode 2 show alike.
"""

def _r(v):
    return round(float(v), 3)


def _v(vals):
    return [_r(v) for v in vals]


def model(kind, size, color, variant=0):
    """The component that shows a procedural model standing on the object's origin, `size` metres
    across, high and long (each kind's design size shows it undistorted)."""
    m = {"type": "Model", "kind": kind, "size": _v(size), "color": _v(color)}
    if variant:
        m["variant"] = int(variant)
    return [m]


# The garage's vehicles in its order: the model each is and its paint.
VEHICLE_LOOKS = [
    ("box_truck", (0.85, 0.2, 0.15, 1)),
    ("tipper", (0.95, 0.75, 0.1, 1)),
    ("tanker", (0.15, 0.35, 0.75, 1)),
    ("road_train", (0.2, 0.55, 0.3, 1)),
]


# The edge of a level: four low walls, seen and solid, that keep a vehicle in.
EDGE_WALL = (2.0, 1.0, (0.55, 0.52, 0.48, 1))  # m high, m thick, stone


def edge_walls(x0, z0, x1, z1):
    """The four walls round [x0, x1] x [z0, z1] as (name, centre (x, z), size) rows."""
    h, t, _ = EDGE_WALL
    return [("WallNorth", ((x0 + x1) / 2, z1), (x1 - x0 + t, h, t)),
            ("WallSouth", ((x0 + x1) / 2, z0), (x1 - x0 + t, h, t)),
            ("WallEast", (x1, (z0 + z1) / 2), (t, h, z1 - z0 + t)),
            ("WallWest", (x0, (z0 + z1) / 2), (t, h, z1 - z0 + t))]


def wall_components(size):
    """A wall's box, seen and solid alike, standing on its object's origin."""
    return [{"type": "Shape", "kind": "box", "size": _v(size), "color": _v(EDGE_WALL[2])},
            {"type": "BoxCollider", "center": _v((0, size[1] / 2, 0)), "size": _v(size)}]


RAIL_PIECE = 6.0  # m of barrier or fence a model: the models are panels a few metres long


def rail_pieces(kind, length, height, color):
    """The models of a run of barrier or fence `length` m long along the parent's z, as
    (name, local z, components) rows: each model's panel runs along its own x."""
    n = max(1, round(length / RAIL_PIECE))
    piece = length / n
    return [(f"Piece{k + 1}", -length / 2 + (k + 0.5) * piece, model(kind, (piece, height, 0.3), color))
            for k in range(n)]
