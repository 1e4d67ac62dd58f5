// The live score page includes this file as encoded script
// (language='jscript.encode'), which current browsers do not run; the
// page's live behaviour is in top_g.js and main_goal.js.
