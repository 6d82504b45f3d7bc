// The page's glue: asks the server whether Cheat.dat lies beside the page,
// then starts the game.
(async () => {
  let cheatPresent = false;
  try {
    const reply = await fetch('Cheat.dat', { method: 'HEAD', cache: 'no-store' });
    cheatPresent = reply.ok;
  } catch (e) {
    cheatPresent = false;
  }
  const game = await createHighwayBorvale({ cheatPresent });
  window.highwayGame = game;
})();
