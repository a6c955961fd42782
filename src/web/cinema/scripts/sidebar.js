// The sidebar clears the window's own title bar on wide pages. This engine
// runs document-start scripts before the root element exists; the style
// then waits for it.
var s=document.createElement('style');s.id='vesk-mac';s.textContent='@media (min-width:1100px){.side{top:max(16px,calc(var(--safe-t) + 10px))!important}}';function add(){(document.head||document.documentElement).appendChild(s)}if(document.documentElement)add();else new MutationObserver(function(m,o){if(document.documentElement){o.disconnect();try{add()}catch(e){}}}).observe(document,{childList:true});
