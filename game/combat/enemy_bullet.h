#pragma once
// An enemy's bullet as the player's hit handling sees it: the damage it deals. The flying bullet
// (its base, its flight, its hit test and the enemy that fired it) grows around this.

class EnemyBullet {
public:
    float damage = 1;
};
